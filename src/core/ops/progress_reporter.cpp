/*
 * Sends progress texts to whichever target was registered last. A timer calls ReportAll each
 * period while the periodic switch is on, and a hook installed on the task manager sends a one-row
 * list for each task that ends other than by being stopped. Target and switch live in a shared
 * Registration guarded by its mutex, so the hook holds its own reference and never needs the
 * reporter. Stop, which the destructor also runs, removes the hook and ends the timer.
 */
#include "ops/progress_reporter.h"

#include "transfer/task_manager.h"
#include "transfer/transfer_engine.h"

namespace zym {

CProgressReporter::CProgressReporter(TransferKind kind, CTaskManagerBase& manager,
                                     std::function<TransferStatistics()> statistics,
                                     std::chrono::milliseconds period)
    : kind_(kind), manager_(manager), statistics_(std::move(statistics)), period_(period)
{}

CProgressReporter::~CProgressReporter()
{
    Stop();
}

void CProgressReporter::Start()
{
    // The hook captures copies of the registration pointer, kind and statistics function, not
    // `this`. A pool thread still running it after the reporter is gone touches only the shared
    // state.
    manager_.OnTaskEnded([registration = registration_, kind = kind_,
                          statistics = statistics_](const CTaskManagerBase::TaskEnd& end) {
        if (end.result.outcome != TaskOutcome::Stopped) {
            SendOne(*registration, kind, statistics, end.row);
        }
    });
    // The flag is cleared before the timer starts so the first tick can report. Stop sets it again
    // so a tick still running after Stop sends nothing.
    exitFlag_.store(false);
    timer_.Start(period_, [this] {
        bool enabled = false;
        {
            std::lock_guard g(registration_->lock);
            enabled = registration_->reportEnabled;
        }
        if (enabled && !exitFlag_.load()) {
            ReportAll();
        }
    });
}

void CProgressReporter::Stop()
{
    exitFlag_.store(true);
    manager_.OnTaskEnded(nullptr);
    timer_.Stop();
}

void CProgressReporter::RegisterCallback(ReplyTargetPtr target, std::string_view text)
{
    // The text is parsed before the lock is taken. A text without a usable "start" still replaces
    // the target but leaves the switch as it was.
    const std::optional<bool> enabled = ParseReportSwitch(text);
    std::lock_guard g(registration_->lock);
    registration_->target = std::move(target);
    if (enabled) {
        registration_->reportEnabled = *enabled;
    }
}

void CProgressReporter::ReportOne(const TransferRow& row)
{
    SendOne(*registration_, kind_, statistics_, row);
}

void CProgressReporter::SendOne(Registration& registration, TransferKind kind,
                                const std::function<TransferStatistics()>& statistics, const TransferRow& row)
{
    TransferRow reported = row;
    reported.speed = 0; // a task's own row carries no speed
    Send(registration, ProgressList(kind, statistics ? statistics() : TransferStatistics{}, {reported}));
}

std::string CProgressReporter::PeriodicText()
{
    const std::vector<TransferRow> rows = manager_.SnapshotTasks();
    return ProgressList(kind_, statistics_ ? statistics_() : TransferStatistics{}, rows);
}

void CProgressReporter::ReportAll()
{
    {
        std::lock_guard g(registration_->lock);
        // Without a target no text is built, so tasks are snapshotted only when someone will
        // receive them.
        if (!registration_->target) {
            return;
        }
    }
    Send(*registration_, PeriodicText());
}

void CProgressReporter::Send(Registration& registration, const std::string& text)
{
    // The target is copied under the lock and delivered outside it, so a slow delivery blocks
    // neither registration nor other senders.
    ReplyTargetPtr target;
    {
        std::lock_guard g(registration.lock);
        target = registration.target;
    }
    DeliverReply(target, text);
}

} // namespace zym
