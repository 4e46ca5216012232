#pragma once
// Starting a thread the system may refuse (too many threads in the process, no memory for a
// stack): std::thread's constructor then throws, which on a pool thread would end the program.
// StartThread answers false with the cause instead, so the caller fails its work (or goes on
// with the threads it has). Tests make the next starts fail the same way (RefuseThreadStarts).
#include <cstddef>
#include <functional>
#include <system_error>
#include <utility>

namespace zym {

// Test seam: the next `count` starts through StartThread are refused as the system refuses
// one (EAGAIN). 0 ends a refusal still pending.
void RefuseThreadStarts(int count);
// True (and one refusal used up) when a start is to be refused.
bool TakeThreadRefusal();

// Starts `body` on `thread` (a std::thread or std::jthread); false with `error` set when the
// thread could not be started (nothing runs then).
template <class Thread, class Body> bool StartThread(Thread& thread, Body&& body, std::error_code& error)
{
    if (TakeThreadRefusal()) {
        error = std::make_error_code(std::errc::resource_unavailable_try_again);
        return false;
    }
    try {
        thread = Thread(std::forward<Body>(body));
    } catch (const std::system_error& refused) {
        error = refused.code();
        return false;
    }
    return true;
}

// Runs `work` on `count` threads of its own (each with an alternate signal stack, `onNewThread`
// first) and returns once all have ended. With a count of one or less, or when the system
// refuses the first thread, the calling thread runs `work` once itself instead: one unit of
// work then costs no thread, and a refusal never leaves it undone. A refusal after the first
// leaves the work to the threads already started.
void RunOnThreads(std::size_t count, const std::function<void()>& work,
                  const std::function<void()>& onNewThread = {});

} // namespace zym
