#pragma once
// addFile and saveFile on the program's transfer engine: its queue, its two managers' adding
// brackets, the stopLoadDownload flags and the launchpad's progress notice.
#include "ops/download_queueing.h"
#include "ops/ops_services.h"

namespace zym {
class CTaskPool;
class HandlerRegistry;
class ProgramEngine;
} // namespace zym

namespace zym::shell {

class MainDialog;

void RegisterEngineQueueing(HandlerRegistry& registry, ProgramEngine& engine, StopLoadFlags& stopLoad,
                            MainDialog& main, const OpsServices& services, CTaskPool& pool);

} // namespace zym::shell
