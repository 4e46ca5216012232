/*
 * Registers the three queueing page functions: addFile and syncFolder through their own helpers,
 * syncFolder with a cache file in the data folder, and saveFile defined here. saveFile reads the
 * page's argument and answers a closed queue or a bad size at once. It then places the downloads,
 * settling name clashes by asking in the host window, and posts a CSaveFileTask that queues the
 * items and answers the page. The shared QueueingParts hands the queue, the adding brackets and
 * the launchpad script hook to each handler.
 */
#include "shell/bridge/queueing_operations.h"

#include "app/language_document.h"
#include "app/log.h"
#include "bridge/handler_registry.h"
#include "bridge/queueing_functions.h"
#include "bridge/sync_functions.h"
#include "ops/queue_tasks.h"
#include "platform/folders.h"
#include "platform/json_text.h"
#include "platform/task_pool.h"
#include "service/error_text.h"
#include "shell/context/host_widget.h"
#include "shell/skin/copy_message.h"

namespace zym::shell {

void RegisterQueueingOperations(HandlerRegistry& registry, std::shared_ptr<QueueingParts> parts,
                                const OpsServices& services, CTaskPool& pool)
{
    RegisterAddFile(registry, parts, services, pool);
    RegisterSyncFolder(registry, parts, services, pool, DataFolder() + "/md5cache.db");
    registry.AddAsync("saveFile", [parts, services, &pool](PageCall& call) {
        // When AnswerClosedQueue reports that it has dealt with the call, nothing is parsed or
        // queued.
        if (AnswerClosedQueue(*parts, services, call)) {
            return;
        }
        std::optional<SaveFileRequest> request = ParseSaveFile(call.args.text);
        if (!request) {
            return; // no task and no reply
        }
        // A request that parsed but carries a bad size is still answered, with kErrorJson and the
        // JsonError prompt escaped into the JSON message.
        if (request->badSize) {
            services.log.WriteLog(
                "[saveFile][a file size that is not a number of bytes from 0 to 2^53; nothing "
                "queued]",
                true);
            DeliverReply(call.reply, "{\"error\":" + std::to_string(kErrorJson) + ",\"message\":\"" +
                                         JsonEscape(services.Prompt("JsonError")) + "\"}");
            return;
        }
        // The clash question uses the host's widget as its parent; HostWidget gives null when the
        // host is not a widget.
        DialogClashQuestion question(services.language, HostWidget(call.host));
        // Each item's host comes from the signed call for its location.
        std::optional<std::vector<DownloadItem>> items =
            PlaceDownloads(std::move(*request), question, [&services](const std::string& location) {
                return services.callFor(location).host;
            });
        if (!items) {
            return; // closed at a clash: the whole call is cancelled, unanswered
        }
        // The count callback reaches the launchpad only while runInLaunchpad is set; for example,
        // 3 of 10 becomes LoadingCountScript(3, 10).
        auto queueing = std::make_shared<DownloadQueueing>(
            DownloadQueueing{parts->queue, parts->adding, parts->stopLoad, services.callFor,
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
