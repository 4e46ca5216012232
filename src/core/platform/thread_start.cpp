/*
 * Keeps a process-wide count of thread starts to refuse, used up one per StartThread call, and
 * runs one unit of work on several threads started through StartThread.
 */
#include "platform/thread_start.h"

#include "platform/thread_signal_stack.h"

#include <atomic>
#include <thread>
#include <vector>

namespace zym {
namespace {

std::atomic<int> refusals{0};

} // namespace

void RefuseThreadStarts(int count)
{
    refusals.store(count > 0 ? count : 0);
}

bool TakeThreadRefusal()
{
    int left = refusals.load();
    while (left > 0) {
        // compare_exchange_weak reloads left when it fails, spuriously or not, so the loop retries
        // until it takes one refusal or sees none left.
        if (refusals.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return false;
}

void RunOnThreads(std::size_t count, const std::function<void()>& work,
                  const std::function<void()>& onNewThread)
{
    // A count of 0 or 1 gives an empty vector, so no thread starts and the caller runs work
    // itself.
    std::vector<std::jthread> threads(count > 1 ? count : 0);
    std::size_t started = 0;
    std::error_code refused;
    // Stops at the first refusal; the body holds work and onNewThread by reference, which stays
    // valid because each jthread joins when the vector goes at the end.
    while (started < threads.size() && StartThread(
                                           threads[started],
                                           [&work, &onNewThread] {
                                               ThreadSignalStack signalStack;
                                               if (onNewThread) {
                                                   onNewThread();
                                               }
                                               work();
                                           },
                                           refused)) {
        ++started;
    }
    if (started == 0) {
        work();
    }
} // the started threads are joined here

} // namespace zym
