#pragma once
// Queues uploads on an engine as addFile does: the queueing with the engine's adding bracket.
#include "transfer/engine_bracket.h"
#include "transfer/upload_queueing.h"

namespace zym::testing {

inline std::string QueueUploads(CTransferEngine& engine, const std::string& host, const std::string& bucket,
                                const std::vector<UploadItem>& items, const std::string& maxUploadText)
{
    EngineBracket bracket(engine);
    UploadQueueLimits limits;
    limits.maxUploadText = maxUploadText;
    return AddUploads(engine.Database(), bracket, host, bucket, items, limits);
}

} // namespace zym::testing
