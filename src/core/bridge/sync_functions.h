#pragma once
// syncFolder: the preview and the carrying out of a sync between a local folder and the page's
// open prefix (ops/sync_folder_task.h). Registered with the queueing functions, whose queue and
// adding brackets it uses.
#include "bridge/queueing_parts.h"
#include "ops/ops_services.h"

#include <memory>
#include <string>

namespace zym {

class CTaskPool;
class HandlerRegistry;

// cacheFile: the file of the checksums already computed ("" keeps none).
void RegisterSyncFolder(HandlerRegistry& registry, const std::shared_ptr<QueueingParts>& parts,
                        const OpsServices& services, CTaskPool& pool, const std::string& cacheFile);

} // namespace zym
