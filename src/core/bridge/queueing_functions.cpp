/*
 * Implements the queueing calls that need no window. stopLoadDownload raises the shared stop flags
 * directly. addFile first checks that a queue is open, answering the QueueClosed text if not, then
 * parses the argument and posts a CAddObjectTask that answers the page itself.
 */
#include "bridge/queueing_functions.h"

#include "app/language_document.h"
#include "app/log.h"
#include "bridge/handler_registry.h"
#include "ops/queue_tasks.h"
#include "platform/json_text.h"
#include "platform/task_pool.h"
#include "service/error_text.h"

#include <utility>

namespace zym {

void RequestStopLoad(StopLoadFlags& flags, const std::string& argument)
{
    const std::optional<JsonArgs> args = JsonArgs::Parse(argument);
    if (args && args->Int("all").value_or(0) != 0) {
        // Written before `requested`, so a task that sees the request also sees "all".
        flags.all = true; // set before the request, so the task never sees a stop without it
    }
    flags.requested = true;
}

void RegisterQueueingFunctions(HandlerRegistry& registry, StopLoadFlags& flags)
{
    registry.AddDirect("stopLoadDownload", [&flags](const ReadArguments& args) {
        RequestStopLoad(flags, args.text);
        return std::string();
    });
}

bool AnswerClosedQueue(const QueueingParts& parts, const OpsServices& services, PageCall& call)
{
    // An empty queueOpen function counts as a closed queue.
    if (parts.queueOpen && parts.queueOpen()) {
        return false;
    }
    services.log.WriteLog("[queueing][no transfer queue is open]", true);
    // The closed-queue answer is delivered here, so the caller must return without answering
    // again.
    DeliverReply(call.reply, QueueClosedReply(services.Prompt("QueueClosed")));
    return true;
}

std::string QueueClosedReply(const std::string& text)
{
    return ReplyText(kErrorFileSave, text);
}

void RegisterAddFile(HandlerRegistry& registry, std::shared_ptr<QueueingParts> parts,
                     const OpsServices& services, CTaskPool& pool)
{
    // The handler owns the shared parts and its own copy of services; the pool is held by
    // reference and must outlive the registry.
    registry.AddAsync("addFile", [parts = std::move(parts), services, &pool](PageCall& call) {
        if (AnswerClosedQueue(*parts, services, call)) {
            return;
        }
        // hostOf is used only while ParseAddFile runs, inside this call.
        const auto hostOf = [&services](const std::string& location) {
            return services.callFor(location).host;
        };
        UploadQueueLimits limits;
        limits.maxUploadText = services.Prompt("MaxUploadError");
        limits.queueWriteText = services.Prompt("QueueWriteError");
        limits.log = &services.log;
        // The call's reply goes with the task, which answers the page when it finishes.
        pool.Post(std::make_unique<CAddObjectTask>(parts->queue, parts->adding,
                                                   ParseAddFile(call.args.text, hostOf), limits, call.reply));
    });
}

} // namespace zym
