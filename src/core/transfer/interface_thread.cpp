/*
 * Runs one background thread that, on two separate periods, refreshes a statistics snapshot and
 * backs up the queue database, doing neither while the active check returns false. Stop joins the
 * thread and the destructor calls it; Statistics hands out a copy taken under the lock the loop
 * waits on.
 */
#include "transfer/interface_thread.h"

#include "platform/clock.h"
#include "platform/thread_signal_stack.h"
#include "transfer/transfer_engine.h"

namespace zym {

CInterfaceThread::CInterfaceThread(CTransferEngine& engine, std::function<bool()> active, Periods periods)
    : engine_(engine), active_(std::move(active)), periods_(periods)
{}

CInterfaceThread::~CInterfaceThread()
{
    Stop();
}

void CInterfaceThread::Start()
{
    std::lock_guard g(lock_);
    // A second Start while the thread runs does nothing; stop_ is cleared only for a new thread.
    if (!thread_.joinable()) {
        stop_ = false;
        thread_ = std::thread([this] {
            ThreadSignalStack signalStack;
            Loop();
        });
    }
}

void CInterfaceThread::Stop()
{
    {
        std::lock_guard g(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

TransferStatistics CInterfaceThread::Statistics() const
{
    std::lock_guard g(lock_);
    return statistics_;
}

void CInterfaceThread::RefreshStatistics()
{
    CTransDatabase& database = engine_.Database();
    const QueueCounts totals = database.CountAll();
    const QueueCounts done = database.CountFinished();
    const std::int64_t downloadSpeed = engine_.Downloads().TotalSpeed();
    const std::int64_t uploadSpeed = engine_.Uploads().TotalSpeed();
    // Counts and speeds are gathered before lock_ is taken, so no database or manager call runs
    // while Statistics callers would be held.
    std::lock_guard g(lock_);
    // A total that cannot be read shows 0; a finished count keeps its last value.
    statistics_.downloadTotal = static_cast<std::int32_t>(totals.downloads.value_or(0));
    statistics_.uploadTotal = static_cast<std::int32_t>(totals.uploads.value_or(0));
    if (done.downloads) {
        statistics_.downloadDone = static_cast<std::int32_t>(*done.downloads);
    }
    if (done.uploads) {
        statistics_.uploadDone = static_cast<std::int32_t>(*done.uploads);
    }
    statistics_.downloadSpeed = downloadSpeed;
    statistics_.uploadSpeed = uploadSpeed;
}

bool CInterfaceThread::BackupQueue()
{
    return engine_.Database().BackupFile();
}

void CInterfaceThread::Loop()
{
    // The deadlines of real waits: the system clock.
    Clock& clock = SystemClock();
    auto nextStatistics = clock.Monotonic() + periods_.statistics;
    auto nextBackup = clock.Monotonic() + periods_.backup;
    std::unique_lock g(lock_);
    while (!stop_) {
        const auto due = std::min(nextStatistics, nextBackup);
        // The predicate makes this true only when stop_ was set; a timeout gives false and the due
        // work runs.
        if (wake_.wait_until(g, due, [this] { return stop_; })) {
            break;
        }
        const auto now = clock.Monotonic();
        const bool statisticsDue = now >= nextStatistics;
        const bool backupDue = now >= nextBackup;
        if (statisticsDue) {
            // Each deadline is set from now rather than from its old value, so a slow pass never
            // leaves a backlog of catch-up runs.
            nextStatistics = now + periods_.statistics;
        }
        if (backupDue) {
            nextBackup = now + periods_.backup;
        }
        // The work runs unlocked so Stop and Statistics are not held up by the database.
        g.unlock();
        if (!active_ || active_()) {
            if (statisticsDue) {
                RefreshStatistics();
            }
            if (backupDue) {
                BackupQueue();
            }
        }
        g.lock();
    }
}

} // namespace zym
