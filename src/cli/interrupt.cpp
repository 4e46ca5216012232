/*
 * Turns SIGINT, SIGTERM and SIGHUP into a flag that the transfer loops poll, plus a wake-up for
 * threads sleeping in WaitForChange. The signals are blocked and taken by a dedicated thread
 * through sigwait rather than by a handler, so ordinary locking and notification are allowed. The
 * counter under the lock lets waiters tell a real change from a spurious wake-up.
 */
#include "interrupt.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace zym::cli {

namespace {

std::atomic<bool> requested{false};
std::mutex lock;
std::condition_variable changed;
std::uint64_t changes = 0;

} // namespace

void InstallInterrupt()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int signal = 0;
            // A failed wait is retried, so the thread keeps listening.
            if (sigwait(&set, &signal) != 0) {
                continue;
            }
            // exchange reports whether a signal already arrived. On the second signal the process
            // ends with 128 plus the signal number, so a second Ctrl+C (SIGINT, 2) exits 130.
            if (requested.exchange(true)) {
                _exit(128 + signal);
            }
            NotifyChange();
        }
    }).detach();
}

bool InterruptRequested()
{
    return requested.load();
}

void NotifyChange()
{
    {
        std::lock_guard g(lock);
        ++changes;
    }
    changed.notify_all();
}

void WaitForChange(std::chrono::milliseconds timeout)
{
    std::unique_lock g(lock);
    // The snapshot is taken under the lock, so a NotifyChange arriving before the wait starts
    // still ends it.
    const std::uint64_t seen = changes;
    changed.wait_for(g, timeout, [&] { return changes != seen || requested.load(); });
}

} // namespace zym::cli
