#pragma once
// copyObject, deleteObject and deleteBucket: each opens the modal progress dialog, whose start
// posts the task to the operation pool; the task reports to the dialog and answers the page.
#include "ops/ops_services.h"
#include "ops/page_reply.h"

#include <functional>
#include <string>

class QWidget;

namespace zym {
class CTaskPool;
class HandlerRegistry;
class Session;
} // namespace zym

namespace zym::shell {

// The tasks go to `pool`; `services` gives them the signed call, the texts and the log.
void RunCopyObject(const OpsServices& services, CTaskPool& pool, QWidget* owner, std::string argument,
                   ReplyTargetPtr reply);
void RunDeleteObject(const OpsServices& services, CTaskPool& pool, QWidget* owner, std::string argument,
                     ReplyTargetPtr reply);
// `session` holds the key pair the page's argument must match; `discardBucket` drops the
// bucket's queued transfers (the transfer engine's DiscardBucket).
void RunDeleteBucket(const OpsServices& services, const Session& session, CTaskPool& pool, QWidget* owner,
                     std::string argument, ReplyTargetPtr reply,
                     std::function<void(const std::string&)> discardBucket);

// copyObject, deleteObject and deleteBucket. `discardBucket` is the transfer engine's
// DiscardBucket once the engine is part of the run (empty until then).
void RegisterPageOperationFunctions(HandlerRegistry& registry, const OpsServices& services,
                                    const Session& session, CTaskPool& pool,
                                    std::function<void(const std::string&)> discardBucket);

} // namespace zym::shell
