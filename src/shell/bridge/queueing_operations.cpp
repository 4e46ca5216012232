#include "shell/bridge/queueing_operations.h"

#include "app/language_document.h"
#include "app/log.h"
#include "bridge/handler_registry.h"
#include "ops/queue_tasks.h"
#include "platform/json_text.h"
#include "platform/task_pool.h"
#include "shell/context/host_widget.h"
#include "shell/ui/copy_message.h"

namespace zym::shell {

namespace {

// Nothing is queued before a login has opened the account's queue.
bool AnswerClosedQueue(const QueueingParts& parts, const OpsServices& services, PageCall& call)
{
    if (parts.queueOpen && parts.queueOpen()) {
        return false;
    }
    services.log.WriteLog("[queueing][no transfer queue is open]", true);
    DeliverReply(call.reply,
                 "{\"error\":1,\"message\":\"" + JsonEscape(services.Prompt("QueueClosed")) + "\"}");
    return true;
}

} // namespace

void RegisterQueueingOperations(HandlerRegistry& registry, std::shared_ptr<QueueingParts> parts,
                                const OpsServices& services, CTaskPool& pool)
{
    registry.AddAsync("addFile", [parts, services, &pool](PageCall& call) {
        if (AnswerClosedQueue(*parts, services, call)) {
            return;
        }
        const auto hostOf = [&services](const std::string& location) {
            return services.callFor(location).host;
        };
        UploadQueueLimits limits;
        limits.maxUploadText = services.Prompt("MaxUploadError");
        limits.queueWriteText = services.Prompt("QueueWriteError");
        limits.log = &services.log;
        pool.Post(std::make_unique<CAddObjectTask>(parts->queue, parts->uploads,
                                                   ParseAddFile(call.args.text, hostOf), limits, call.reply));
    });
    registry.AddAsync("saveFile", [parts, services, &pool](PageCall& call) {
        if (AnswerClosedQueue(*parts, services, call)) {
            return;
        }
        std::optional<SaveFileRequest> request = ParseSaveFile(call.args.text);
        if (!request) {
            return; // no task and no reply
        }
        DialogClashQuestion question(services.language, HostWidget(call.host));
        std::optional<std::vector<DownloadItem>> items =
            PlaceDownloads(std::move(*request), question, [&services](const std::string& location) {
                return services.callFor(location).host;
            });
        if (!items) {
            return; // closed at a clash: the whole call is cancelled, unanswered
        }
        auto queueing = std::make_shared<DownloadQueueing>(
            DownloadQueueing{parts->queue, parts->downloads, parts->stopLoad, services.callFor,
                             [parts](std::int64_t count, std::int64_t total) {
                                 if (parts->runInLaunchpad) {
                                     parts->runInLaunchpad(LoadingCountScript(count, total));
                                 }
                             },
                             services.Prompt("DownloadDir"), services.languageNumber(), services.log,
                             services.Prompt("QueueWriteError")});
        pool.Post(std::make_unique<CSaveFileTask>(queueing, std::move(*items), call.reply));
    });
}

} // namespace zym::shell
