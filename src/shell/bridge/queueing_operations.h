#pragma once
// addFile (core: bridge/queueing_functions), syncFolder (core: bridge/sync_functions) and saveFile:
// the handlers work out keys (uploads) or local paths and clashes (downloads, asking with the clash
// question on the main thread) and post the queueing task. They need the transfer engine's queue
// and its two managers' adding brackets, so they are registered once the engine is part of the run.
#include "bridge/queueing_parts.h"
#include "ops/ops_services.h"

#include <memory>

namespace zym {
class CTaskPool;
class HandlerRegistry;
} // namespace zym

namespace zym::shell {

// `services` gives the signed call for a location, the texts and the log; the tasks go to `pool`.
void RegisterQueueingOperations(HandlerRegistry& registry, std::shared_ptr<QueueingParts> parts,
                                const OpsServices& services, CTaskPool& pool);

} // namespace zym::shell
