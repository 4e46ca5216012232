/*
 * Registers syncFolder. One set of preview stops is shared by the handler and every task it posts,
 * so a stop request can reach all previews that are running. A stop request is answered at once.
 * Other requests are parsed, and an invalid one gets the JSON error. A run needs an open queue,
 * but a preview does not. Valid requests are posted to the pool as a CSyncFolderTask, which
 * answers the page.
 */
#include "bridge/sync_functions.h"

#include "app/log.h"
#include "bridge/handler_registry.h"
#include "bridge/queueing_functions.h"
#include "ops/sync_folder_task.h"
#include "platform/json_text.h"
#include "platform/task_pool.h"
#include "service/error_text.h"

namespace zym {

void RegisterSyncFolder(HandlerRegistry& registry, const std::shared_ptr<QueueingParts>& parts,
                        const OpsServices& services, CTaskPool& pool, const std::string& cacheFile)
{
    // Created once at registration and kept alive by the handler and by each task that holds a
    // copy.
    auto previews = std::make_shared<SyncPreviewStops>();
    registry.AddAsync("syncFolder", [parts, services, &pool, cacheFile, previews](PageCall& call) {
        // Handled on the calling thread, so it is not queued behind the previews it must stop.
        if (IsSyncStopRequest(call.args.text)) {
            // Answered here, not behind the previews on the pool.
            const std::size_t stopped = previews->StopAll();
            DeliverReply(call.reply,
                         "{\"error\":0,\"message\":\"\",\"stopped\":" + std::to_string(stopped) + "}");
            return;
        }
        std::optional<SyncFolderRequest> request = ParseSyncFolder(call.args.text);
        if (!request) {
            services.log.WriteLog(
                "[syncFolder][an argument without a bucket, an absolute folder and a direction]", true);
            // The prompt text is JSON-escaped, since it is placed inside the quoted message.
            DeliverReply(call.reply, "{\"error\":" + std::to_string(kErrorJson) + ",\"message\":\"" +
                                         JsonEscape(services.Prompt("JsonError")) + "\"}");
            return;
        }
        // A preview needs no queue; carrying it out does.
        if (request->run && AnswerClosedQueue(*parts, services, call)) {
            return;
        }
        // The queue also holds the shared parts, so the references beside it stay valid while the
        // task runs.
        SyncFolderQueue queue{parts->queue, parts->adding, parts->stopLoad, parts};
        pool.Post(std::make_unique<CSyncFolderTask>(std::move(queue), services, std::move(*request),
                                                    cacheFile, previews, call.reply));
    });
}

} // namespace zym
