/*
 * Binds the transfer lists' page calls to one engine. Reads are answered on the caller's thread
 * from the engine's queues and database. Change subscriptions go to one progress reporter per
 * direction, and control actions are posted as tasks to the operation pool. The destructor also
 * calls Stop, so the reporters are stopped even when the owner never did.
 */
#include "ops/transfer_page_functions.h"

#include "ops/list_page.h"
#include "platform/task_pool.h"
#include "transfer/transfer_engine.h"

namespace zym {

// statistics_ is declared and so initialised before the reporters, so they receive the stored
// function, not the moved-from argument.
TransferPageFunctions::TransferPageFunctions(CTransferEngine& engine,
                                             std::function<TransferStatistics()> statistics,
                                             CTaskPool& operationPool, ControlServices control,
                                             std::chrono::milliseconds reportPeriod)
    : engine_(engine), statistics_(std::move(statistics)), operationPool_(operationPool),
      control_(std::move(control)),
      downloads_(TransferKind::Download, engine.Downloads(), statistics_, reportPeriod),
      uploads_(TransferKind::Upload, engine.Uploads(), statistics_, reportPeriod)
{
    // Replaces any engine given in control, so control tasks act on the same engine the lists
    // read.
    control_.engine = &engine_;
}

TransferPageFunctions::~TransferPageFunctions()
{
    Stop();
}

void TransferPageFunctions::Start()
{
    downloads_.Start();
    uploads_.Start();
}

void TransferPageFunctions::Stop()
{
    downloads_.Stop();
    uploads_.Stop();
}

std::string TransferPageFunctions::GetDownload(std::string_view text)
{
    // Built synchronously on the calling thread. An empty statistics function gives default
    // statistics instead of failing.
    return ListPage(TransferKind::Download, text, engine_.Database(), engine_.Downloads(),
                    statistics_ ? statistics_() : TransferStatistics{});
}

std::string TransferPageFunctions::GetUpload(std::string_view text)
{
    return ListPage(TransferKind::Upload, text, engine_.Database(), engine_.Uploads(),
                    statistics_ ? statistics_() : TransferStatistics{});
}

void TransferPageFunctions::ChangeDownload(ReplyTargetPtr target, std::string_view text)
{
    downloads_.RegisterCallback(std::move(target), text);
}

void TransferPageFunctions::ChangeUpload(ReplyTargetPtr target, std::string_view text)
{
    uploads_.RegisterCallback(std::move(target), text);
}

bool TransferPageFunctions::Control(std::string_view action, std::string argument, ReplyTargetPtr target)
{
    // Checked here as well as in the task, so an unknown name is refused at once rather than
    // posting a task that would reply with nothing.
    if (!IsControlAction(action)) {
        return false;
    }
    // Each task gets its own copy of control_, and the caller receives whatever Post reports.
    return operationPool_.Post(std::make_unique<CHandlerTask>(std::string(action), std::move(argument),
                                                              std::move(target), control_));
}

} // namespace zym
