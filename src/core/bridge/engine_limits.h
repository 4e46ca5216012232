/*
 * Forwards the limits that setTransInfo stores to the download and upload managers of one
 * CTransferEngine, which must outlive this object. The counts pass through unchanged, and the two
 * bandwidth limits are converted from KiB/s to bytes per second.
 */
#pragma once
// setTransInfo's limits applied to the running transfer managers.
#include "bridge/settings_functions.h"
#include "transfer/transfer_engine.h"

namespace zym {

class EngineLimits : public TransferLimits
{
public:
    explicit EngineLimits(CTransferEngine& engine) : engine_(engine) {}
    void SetDownloadTaskMax(int value) override { engine_.Downloads().SetTaskMax(value); }
    void SetUploadTaskMax(int value) override { engine_.Uploads().SetTaskMax(value); }
    void SetDownloadPeerMax(int value) override { engine_.Downloads().SetPeerMax(value); }
    void SetUploadPeerMax(int value) override { engine_.Uploads().SetPeerMax(value); }
    void SetDownloadLimit(std::uint32_t kib) override
    {
        // Widening to 64 bits before multiplying keeps a large limit from overflowing. For
        // example, 100 KiB gives 102400, and UINT32_MAX KiB still fits; 0 stays 0.
        engine_.Downloads().SetRateLimit(static_cast<std::int64_t>(kib) * 1024);
    }
    void SetUploadLimit(std::uint32_t kib) override
    {
        engine_.Uploads().SetRateLimit(static_cast<std::int64_t>(kib) * 1024);
    }

private:
    CTransferEngine& engine_;
};

} // namespace zym
