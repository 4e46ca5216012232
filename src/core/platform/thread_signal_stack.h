#pragma once
// Every thread the program starts gets a stack of its own for the crash handler: a stack
// overflow leaves the overflowing thread no stack to run the handler on, and without one the
// process dies without a crash report. Each thread body starts with one of these.
#include <memory>

namespace zym {

// Installs an alternate signal stack for the calling thread while it lives (and removes it
// before the memory goes). A thread that already has one keeps it.
class ThreadSignalStack
{
public:
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    std::unique_ptr<char[]> memory_;
};

} // namespace zym
