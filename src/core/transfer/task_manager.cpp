/*
 * Schedules transfer tasks from the queue database onto a pool: a scheduler thread picks waiting
 * rows, marks them running, builds a task through the factory and posts it wrapped in a RunEntry
 * job. Each started row has an Entry shared by the manager's list, its job and cancel callers,
 * carrying the stop flag, progress counters and an end event. The job runs the task, reports the
 * final row to the OnTaskEnded callback, ends the entry and wakes the scheduler; jobs_ counts live
 * jobs so StopManager can wait for them all.
 */
#include "transfer/task_manager.h"

#include "app/log.h"
#include "platform/thread_signal_stack.h"
#include "platform/thread_start.h"
#include "store/trans_database.h"

#include <algorithm>

namespace zym {

// An Entry stays in tasks_ after its task ends until RemoveEndedLocked drops it; shared ownership
// keeps it valid for its job and for CancelEntries after that.
struct CTaskManagerBase::Entry
{
    explicit Entry(const TransferRow& r) : row(r) {}

    TransferRow row;
    std::shared_ptr<TaskStop> stop = std::make_shared<TaskStop>();
    std::shared_ptr<TaskProgress> progress = std::make_shared<TaskProgress>();
    std::atomic<std::int64_t> speed{0};

    std::mutex endLock;
    std::condition_variable endEvent;
    bool ended = false;
    TaskResult result;

    // The result is stored before notifying, so a waiter that sees ended also finds the result.
    void End(TaskResult r)
    {
        {
            std::lock_guard g(endLock);
            ended = true;
            result = std::move(r);
        }
        endEvent.notify_all();
    }
    bool Ended()
    {
        std::lock_guard g(endLock);
        return ended;
    }
    template <class Duration> bool WaitEnd(Duration limit)
    {
        std::unique_lock g(endLock);
        return endEvent.wait_for(g, limit, [this] { return ended; });
    }
};

// The pool job of one task: runs it, destroys it (which ends its connections), then tells the
// manager. A job the pool refuses is destroyed unrun and ends its entry at once.
class CTaskManagerBase::RunEntry : public CBaseTask
{
public:
    RunEntry(CTaskManagerBase& manager, std::shared_ptr<Entry> entry, TransferTaskPtr task)
        : manager_(manager), entry_(std::move(entry)), task_(std::move(task))
    {
        // Counted from construction rather than from Run, so a job the pool holds but has not run
        // yet still keeps StopManager waiting.
        manager_.JobStarted();
    }
    ~RunEntry() override
    {
        // task_ is still set only when Run never ran, since Run resets it; the entry then ends as
        // Stopped.
        if (task_) {
            task_.reset();
            entry_->End({TaskOutcome::Stopped, 0, {}});
            manager_.EntryEnded();
        }
    }
    void Run() override
    {
        TaskResult result = task_->Run();
        // The task is destroyed before the callback and End, so its connections are gone by the
        // time the entry reads as ended.
        task_.reset();
        std::function<void(const TaskEnd&)> callback;
        {
            std::lock_guard g(manager_.lock_);
            // The callback is copied under lock_ and called outside it, so a callback that takes
            // lock_ does not deadlock.
            callback = manager_.onEnded_;
        }
        if (callback) {
            TaskEnd end{entry_->row, result, entry_->progress->bytesDone.load()};
            end.row.offset = entry_->progress->offset.load();
            // Finished and Failed set their statuses; Stopped keeps the entry's status, which
            // StartRow set to running.
            end.row.status = result.outcome == TaskOutcome::Finished ? kStatusFinished
                             : result.outcome == TaskOutcome::Failed ? kStatusFailed
                                                                     : end.row.status;
            end.row.errornum = result.errornum;
            end.row.errormsg = result.errormsg;
            callback(end);
        }
        // End follows the callback, so a waiter in CancelEntries returns only after the row's end
        // was reported.
        entry_->End(std::move(result));
        manager_.EntryEnded();
    }

private:
    CTaskManagerBase& manager_;
    std::shared_ptr<Entry> entry_;
    TransferTaskPtr task_;
};

CTaskManagerBase::CTaskManagerBase(CTransDatabase& database, StartConditions& conditions, CTaskPool& pool,
                                   TransferTaskFactory factory, TaskServices services)
    : database_(database), conditions_(conditions), pool_(pool), factory_(std::move(factory)),
      services_(std::move(services)), rateLimit_(services_.clock)
{
    // A change in start conditions wakes the scheduler; the destructor unlistens before stopping.
    listener_ = conditions_.Listen([this] { Wake(); });
}

CTaskManagerBase::~CTaskManagerBase()
{
    conditions_.Unlisten(listener_);
    StopManager();
}

std::int64_t CTaskManagerBase::Now() const
{
    return services_.clock.get().Seconds();
}

bool CTaskManagerBase::Start()
{
    std::lock_guard g(lock_);
    // True without starting anything when a scheduler already runs or there is no factory.
    if (scheduler_.joinable() || !factory_) {
        return true;
    }
    stop_ = false;
    std::error_code refused;
    if (!StartThread(
            scheduler_,
            [this] {
                ThreadSignalStack signalStack;
                SchedulerLoop();
            },
            refused)) {
        if (services_.log != nullptr) {
            services_.log->WriteLog("[transfer][the scheduler could not start: " + refused.message() + "]",
                                    true);
        }
        return false;
    }
    return true;
}

void CTaskManagerBase::StopManager()
{
    {
        std::lock_guard g(lock_);
        stop_ = true;
    }
    wakeEvent_.notify_all();
    if (scheduler_.joinable()) {
        scheduler_.join();
    }
    // Runs after the scheduler has joined, so no new task starts while these are cancelled; they
    // are not discarded.
    const auto all = Matching([](const TransferRow&) { return true; });
    CancelEntries(all, false);
    // The manager must outlive every task's pool job, which reports back to it after its entry
    // has ended: waiting for the entries alone would let a job wake a destroyed manager.
    std::unique_lock g(lock_);
    wakeEvent_.wait(g, [this] { return jobs_ == 0; });
    RemoveEndedLocked();
}

void CTaskManagerBase::SetTaskMax(int value)
{
    // Zero and negative values are ignored and larger ones capped at kMaxLimit; only the task
    // limit wakes the scheduler, since peerMax is read just when a task starts.
    if (value > 0) {
        taskMax_.store(std::min(value, kMaxLimit));
        Wake();
    }
}

void CTaskManagerBase::SetPeerMax(int value)
{
    if (value > 0) {
        peerMax_.store(std::min(value, kMaxLimit));
    }
}

void CTaskManagerBase::Wake()
{
    {
        std::lock_guard g(lock_);
        // wake_ is set under lock_ so a scheduler between its check and its wait cannot miss it.
        wake_ = true;
    }
    wakeEvent_.notify_all();
}

void CTaskManagerBase::JobStarted()
{
    std::lock_guard g(lock_);
    ++jobs_;
}

void CTaskManagerBase::EntryEnded()
{
    std::lock_guard g(lock_);
    wake_ = true;
    --jobs_;
    // Notified under the lock: StopManager may destroy the manager as soon as it sees no job
    // left, and this job touches the manager no more once the lock is released.
    wakeEvent_.notify_all();
}

void CTaskManagerBase::OnTaskEnded(std::function<void(const TaskEnd&)> callback)
{
    std::lock_guard g(lock_);
    onEnded_ = std::move(callback);
}

int CTaskManagerBase::ActiveLocked() const
{
    int active = 0;
    for (const auto& entry : tasks_) {
        // Entries that have ended but are still listed do not count toward the task limit.
        active += entry->Ended() ? 0 : 1;
    }
    return active;
}

int CTaskManagerBase::ActiveCount()
{
    std::lock_guard g(lock_);
    return ActiveLocked();
}

void CTaskManagerBase::RemoveEndedLocked()
{
    std::erase_if(tasks_, [](const std::shared_ptr<Entry>& entry) { return entry->Ended(); });
}

void CTaskManagerBase::SchedulerLoop()
{
    std::unique_lock lk(lock_);
    while (!stop_) {
        RemoveEndedLocked();
        std::optional<std::int64_t> retryIn; // seconds until the next reset of failed rows
        // A pass runs only when the conditions are ready, the last pass did not find the queue
        // idle, and a slot is free.
        if (conditions_.Ready() && !idle_ && ActiveLocked() < taskMax_.load()) {
            wake_ = false;
            // lock_ is released for the pass, which takes it briefly itself around its database
            // work.
            lk.unlock();
            const Pass pass = FillPass();
            lk.lock();
            passes_.fetch_add(1);
            if (pass == Pass::Stopped) {
                break;
            }
            if (pass == Pass::NothingWaiting && !idle_) {
                // Waits until just past the next allowed retry reset, at least one second; if
                // kRetryInterval were 60, a reset at 100 and now 130 give 100 + 60 + 1 - 130 = 31
                // seconds.
                retryIn = std::max<std::int64_t>(1, lastRetryReset_ + kRetryInterval + 1 - Now());
            }
        }
        // A wake that came during the pass starts another pass at once instead of waiting.
        if (wake_) {
            wake_ = false;
            idle_ = false;
            continue;
        }
        if (retryIn) {
            // Without retryIn (idle, full or blocked) only a wake or stop ends the wait.
            wakeEvent_.wait_for(lk, std::chrono::seconds(*retryIn), [this] { return wake_ || stop_; });
        } else {
            wakeEvent_.wait(lk, [this] { return wake_ || stop_; });
        }
        if (wake_) {
            // Any event may have made rows waiting again.
            wake_ = false;
            idle_ = false;
        }
    }
}

CTaskManagerBase::Pass CTaskManagerBase::FillPass()
{
    // The conditions' transaction lock is held for the whole pass; while rows are being added the
    // pass does nothing.
    std::lock_guard transaction(conditions_.TransactionLock());
    if (conditions_.Adding()) {
        return Pass::Blocked; // EndAdding wakes the scheduler
    }
    database_.BeginTransaction();
    int started = 0;
    Pass result = Pass::Full;
    for (;;) {
        {
            std::lock_guard g(lock_);
            if (stop_) {
                result = Pass::Stopped;
                break;
            }
            if (ActiveLocked() >= taskMax_.load()) {
                result = Pass::Full;
                break;
            }
        }
        // Commits every kStartsPerTransaction starts so a long pass does not keep one transaction
        // open throughout.
        if (started >= kStartsPerTransaction) {
            database_.CommitTransaction();
            database_.BeginTransaction();
            started = 0;
        }
        std::optional<TransferRow> row = NextRow();
        // With nothing waiting, failed rows are reset at most once per kRetryInterval seconds and
        // the queue is asked once more.
        if (!row) {
            const bool idle = IsIdle();
            const std::int64_t now = Now();
            bool retry = false;
            {
                std::lock_guard g(lock_);
                idle_ = idle;
                if (now - lastRetryReset_ > kRetryInterval) {
                    lastRetryReset_ = now;
                    retry = true;
                }
            }
            if (retry) {
                RetryFailed();
                row = NextRow();
            }
            if (!row) {
                result = Pass::NothingWaiting;
                break;
            }
            std::lock_guard g(lock_);
            idle_ = false;
        }
        {
            std::lock_guard g(lock_);
            if (LiveLocked(*row)) {
                // Its earlier task is still ending: the row starts once that task has ended (the
                // end wakes the scheduler), never beside it.
                result = Pass::Blocked;
                break;
            }
        }
        const StartResult start = StartRow(*row);
        // Refused still counts toward started: the row was marked running and its entry already
        // ended.
        if (start == StartResult::NotMarked) {
            // The row still reads as waiting: picking it again now would start it again. The
            // next wake, or the retry time, tries once more.
            result = Pass::NothingWaiting;
            break;
        }
        ++started;
    }
    // The open transaction is committed on every way out of the loop, Stopped and Blocked
    // included.
    database_.CommitTransaction();
    return result;
}

bool CTaskManagerBase::LiveLocked(const TransferRow& row) const
{
    for (const auto& entry : tasks_) {
        if (!entry->Ended() && SameRow(entry->row, row)) {
            return true;
        }
    }
    return false;
}

CTaskManagerBase::StartResult CTaskManagerBase::StartRow(const TransferRow& row)
{
    // The row is marked running before any entry exists; if that fails nothing is created.
    if (!MarkRunning(row, Now())) {
        if (services_.log != nullptr) {
            services_.log->WriteLog("[transfer][" + row.bucket + "|" + row.object +
                                        "][the queue could not record the start; not started]",
                                    true);
        }
        return StartResult::NotMarked;
    }
    auto entry = std::make_shared<Entry>(row);
    entry->row.status = kStatusRunning;
    // Settings are sampled here, so a later SetPeerMax or verify change affects only tasks started
    // afterwards.
    TaskSettings settings;
    settings.peerMax = peerMax_.load();
    settings.blockSize = services_.blockSize;
    settings.verifyDownloads = services_.verifyDownloads ? services_.verifyDownloads() : true;
    settings.sendDisposition = services_.sendDisposition ? services_.sendDisposition() : false;
    TransferContext context{database_,
                            services_.log != nullptr ? *services_.log : ProcessLog(),
                            services_.serviceCall,
                            services_.promptText,
                            services_.callbackRule,
                            entry->stop,
                            entry->progress,
                            settings,
                            services_.dataFolder,
                            &rateLimit_,
                            &handles_,
                            services_.clock};
    // Progress starts at the row's stored offset, so LiveOffset and snapshots have a value before
    // the task reports any.
    entry->progress->offset.store(row.offset);
    TransferTaskPtr task = factory_(row, std::move(context));
    {
        std::lock_guard g(lock_);
        // The entry is listed before the factory result is checked, so a refused row shows as
        // ended until the next RemoveEndedLocked.
        tasks_.push_back(entry);
    }
    if (!task) {
        entry->End({TaskOutcome::Stopped, 0, {}});
        return StartResult::Refused;
    }
    return pool_.Post(std::make_unique<RunEntry>(*this, entry, std::move(task))) ? StartResult::Started
                                                                                 : StartResult::Refused;
}

std::vector<std::shared_ptr<CTaskManagerBase::Entry>>
CTaskManagerBase::Matching(const std::function<bool(const TransferRow&)>& match)
{
    std::lock_guard g(lock_);
    std::vector<std::shared_ptr<Entry>> out;
    for (const auto& entry : tasks_) {
        if (!entry->Ended() && match(entry->row)) {
            out.push_back(entry);
        }
    }
    return out;
}

// All matching tasks are told first and then waited for, so stopping many tasks takes as long
// as the slowest, not the sum; the manager's lock is not held while waiting.
void CTaskManagerBase::CancelEntries(const std::vector<std::shared_ptr<Entry>>& entries, bool discard)
{
    for (const auto& entry : entries) {
        // bytesDone is zeroed so TotalSpeed stops counting the cancelled task at once.
        entry->progress->bytesDone.store(0);
        entry->stop->Request(discard);
    }
    for (const auto& entry : entries) {
        // Each wait is bounded by kCancelWait; a task still running after that is left to end on
        // its own.
        entry->WaitEnd(kCancelWait);
    }
}

void CTaskManagerBase::CancelMatching(const std::function<bool(const TransferRow&)>& match, bool discard)
{
    CancelEntries(Matching(match), discard);
}

void CTaskManagerBase::CancelAll(bool discard)
{
    CancelMatching([](const TransferRow&) { return true; }, discard);
}

void CTaskManagerBase::CancelBucket(const std::string& bucket)
{
    CancelMatching([&](const TransferRow& row) { return row.bucket == bucket; }, true);
}

std::int64_t CTaskManagerBase::TotalSpeed()
{
    const std::int64_t now = Now();
    std::lock_guard g(lock_);
    std::int64_t sum = 0;
    for (const auto& entry : tasks_) {
        const std::int64_t start = entry->progress->startTime.load();
        const std::int64_t done = entry->progress->bytesDone.load();
        std::int64_t speed = 0;
        // Average bytes per second since the task's start time; no start, no bytes or a start this
        // second give 0. Example: 10,000,000 bytes over 20 seconds give 500,000.
        if (start != 0 && done > 0 && now > start) {
            speed = static_cast<std::int64_t>(static_cast<std::uint64_t>(done) /
                                              static_cast<std::uint64_t>(now - start));
        }
        // Stored on the entry for LiveSpeed and SnapshotTasks; ended entries still listed are
        // counted too.
        entry->speed.store(speed);
        sum += speed;
    }
    return sum;
}

std::int64_t CTaskManagerBase::LiveOffset(const std::string& bucket, const std::string& object)
{
    std::lock_guard g(lock_);
    // Searches from the newest entry, so a row started again is answered by its latest task, ended
    // or not.
    for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) {
        if ((*it)->row.bucket == bucket && (*it)->row.object == object) {
            return (*it)->progress->offset.load();
        }
    }
    return 0;
}

bool CTaskManagerBase::LiveCompleting(const std::string& bucket, const std::string& object)
{
    std::lock_guard g(lock_);
    for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) {
        if ((*it)->row.bucket == bucket && (*it)->row.object == object) {
            // Only the newest matching entry is consulted; if it has ended the answer is false.
            return !(*it)->Ended() && (*it)->progress->completing.load();
        }
    }
    return false;
}

std::int64_t CTaskManagerBase::LiveSpeed(const std::string& bucket, const std::string& object)
{
    std::lock_guard g(lock_);
    for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) {
        if ((*it)->row.bucket == bucket && (*it)->row.object == object) {
            return (*it)->speed.load();
        }
    }
    return 0;
}

std::vector<TransferRow> CTaskManagerBase::SnapshotTasks()
{
    std::lock_guard g(lock_);
    std::vector<TransferRow> rows;
    for (const auto& entry : tasks_) {
        if (entry->Ended()) {
            continue;
        }
        // Each row is a copy with the live offset, speed and completing flag filled in.
        TransferRow row = entry->row;
        row.offset = entry->progress->offset.load();
        row.speed = entry->speed.load();
        row.completing = entry->progress->completing.load();
        if (entry->stop->Requested()) {
            row.status = kStatusStopped; // told to stop, still ending
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace zym
