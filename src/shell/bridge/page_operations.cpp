#include "shell/bridge/page_operations.h"

#include "bridge/handler_registry.h"
#include "ops/copy_object_task.h"
#include "ops/delete_tasks.h"
#include "platform/task_pool.h"
#include "service/session.h"
#include "shell/context/host_widget.h"
#include "shell/skin/copy_dlg.h"

#include <QPointer>
#include <QTimer>

namespace zym::shell {
namespace {

// Shows the dialog modally; once it is up, the task made by `makeTask` goes to the pool.
void RunWithDialog(const OpsServices& services, CTaskPool& pool, QWidget* owner, CCopyDlg::Mode mode,
                   const std::function<TaskPtr(std::shared_ptr<OperationProgress>)>& makeTask)
{
    // On the heap behind a guard: a page that closes its window while the dialog runs deletes
    // the dialog with it, from inside the dialog's own loop.
    QPointer<CCopyDlg> dialog = new CCopyDlg(services.language, mode, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto progress = std::make_shared<DialogProgress>(dialog.data());
    QTimer::singleShot(0, dialog.data(), [&] {
        if (!pool.Post(makeTask(progress)) && dialog) {
            dialog->close(); // the pool only refuses while shutting down
        }
    });
    dialog->exec();
    delete dialog.data(); // null when it went with its window
}

} // namespace

void RunCopyObject(const OpsServices& services, CTaskPool& pool, QWidget* owner, std::string argument,
                   ReplyTargetPtr reply)
{
    RunWithDialog(services, pool, owner, CCopyDlg::Mode::Copy,
                  [&](std::shared_ptr<OperationProgress> progress) {
                      return std::make_unique<CCopyObjectTask>(services, std::move(argument), reply,
                                                               std::move(progress));
                  });
}

void RunDeleteObject(const OpsServices& services, CTaskPool& pool, QWidget* owner, std::string argument,
                     ReplyTargetPtr reply)
{
    RunWithDialog(services, pool, owner, CCopyDlg::Mode::Delete,
                  [&](std::shared_ptr<OperationProgress> progress) {
                      return std::make_unique<CDeleteObjectTask>(services, std::move(argument), reply,
                                                                 std::move(progress));
                  });
}

void RunDeleteBucket(const OpsServices& services, const Session& session, CTaskPool& pool, QWidget* owner,
                     std::string argument, ReplyTargetPtr reply,
                     std::function<void(const std::string&)> discardBucket)
{
    // A wrong key pair or a broken argument is answered before any dialog opens.
    BucketDeletion deletion = CheckBucketDeletion(argument, session.Current()->Keys(), services.language);
    if (!deletion.reply.empty()) {
        DeliverReply(reply, deletion.reply);
        return;
    }
    RunWithDialog(services, pool, owner, CCopyDlg::Mode::Delete,
                  [&](std::shared_ptr<OperationProgress> progress) {
                      return std::make_unique<CDeleteBucketTask>(services, deletion.bucket, deletion.location,
                                                                 reply, std::move(progress), discardBucket);
                  });
}

void RegisterPageOperationFunctions(HandlerRegistry& registry, const OpsServices& services,
                                    const Session& session, CTaskPool& pool,
                                    std::function<void(const std::string&)> discardBucket)
{
    registry.AddAsync("copyObject", [services, &pool](PageCall& call) {
        RunCopyObject(services, pool, HostWidget(call.host), std::move(call.args.text),
                      std::move(call.reply));
    });
    registry.AddAsync("deleteObject", [services, &pool](PageCall& call) {
        RunDeleteObject(services, pool, HostWidget(call.host), std::move(call.args.text),
                        std::move(call.reply));
    });
    registry.AddAsync("deleteBucket", [services, &session, &pool, discardBucket](PageCall& call) {
        RunDeleteBucket(services, session, pool, HostWidget(call.host), std::move(call.args.text),
                        std::move(call.reply), discardBucket);
    });
}

} // namespace zym::shell
