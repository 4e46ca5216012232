#include "platform/thread_signal_stack.h"

#include <csignal>
#include <new>

namespace zym {
namespace {

// The handler formats into storage set aside at start; its own frames need little. SIGSTKSZ
// is not a constant on every C library, so the size is fixed here.
constexpr std::size_t kStackSize = std::size_t{64} * 1024;

} // namespace

ThreadSignalStack::ThreadSignalStack()
{
    stack_t current = {};
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) {
        return; // it has one already (or cannot tell): leave it
    }
    memory_.reset(new (std::nothrow) char[kStackSize]);
    if (!memory_) {
        return;
    }
    stack_t stack = {};
    stack.ss_sp = memory_.get();
    stack.ss_size = kStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        memory_.reset();
    }
}

ThreadSignalStack::~ThreadSignalStack()
{
    if (!memory_) {
        return;
    }
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
}

} // namespace zym
