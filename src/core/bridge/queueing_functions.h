#pragma once
// The queueing functions that need no window: stopLoadDownload asks a running saveFile queueing
// to stop, and with a non-zero "all" to remove what it queued; addFile works out the uploads'
// keys and posts the queueing task. saveFile asks the clash question and lives in the shell.
#include "bridge/queueing_parts.h"
#include "ops/download_queueing.h"
#include "ops/ops_services.h"

#include <memory>
#include <string>

namespace zym {

class CTaskPool;
class HandlerRegistry;
struct PageCall;

// Reads {"all": N}; an argument that does not parse still asks to stop (without "all").
void RequestStopLoad(StopLoadFlags& flags, const std::string& argument);

void RegisterQueueingFunctions(HandlerRegistry& registry, StopLoadFlags& flags);

// Nothing is queued before a login has opened the account's queue: then answers the call with
// QueueClosedReply (and a log line) and returns true.
bool AnswerClosedQueue(const QueueingParts& parts, const OpsServices& services, PageCall& call);
// The answer of a call that needs the account's queue before a log-in has opened one (addFile,
// saveFile, getCallFunctionInfo, the history): {"error":3,"message":text}, text being the
// QueueClosed word of the language. Code 3 is the code of a queueing whose rows cannot be
// stored, never 1, which names an argument that is not JSON.
std::string QueueClosedReply(const std::string& text);

// addFile on `parts`; `services` gives the signed call for a location, the texts and the log;
// the tasks go to `pool`.
void RegisterAddFile(HandlerRegistry& registry, std::shared_ptr<QueueingParts> parts,
                     const OpsServices& services, CTaskPool& pool);

} // namespace zym
