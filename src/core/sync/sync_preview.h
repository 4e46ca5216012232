#pragma once
// What a plan amounts to before anything changes: per kind of action the count, the bytes and
// the first rows. The command line prints it for --dry-run and counts its runs with it; the
// pages' "Sync with a folder..." preview is this object as JSON.
#include "platform/cancel_token.h"
#include "sync/sync_planner.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zym {

struct SyncCounts
{
    std::array<std::int64_t, 5> count{}; // by SyncKind
    std::array<std::int64_t, 5> bytes{};

    // The bytes an action moves (or, for a delete, removes).
    static std::int64_t SizeOf(const SyncAction& action, SyncDirection direction);
    void Add(const SyncAction& action, std::int64_t size);
    std::int64_t Count(SyncKind kind) const { return count[static_cast<std::size_t>(kind)]; }
    std::int64_t Bytes(SyncKind kind) const { return bytes[static_cast<std::size_t>(kind)]; }
};

struct SyncPreview
{
    SyncCounts counts;
    std::array<std::vector<SyncAction>, 5> first; // the first rows of each kind (Same has none)
    std::string error;                            // the planner's error, or "cancelled"
};

// Runs the whole plan, keeping at most firstRows actions of each kind. cancel may be null.
SyncPreview PreviewPlan(SyncPlanner& planner, SyncDirection direction, std::size_t firstRows,
                        const CancelToken* cancel = nullptr);

// {"error":"", "new":{"count":N,"bytes":N,"first":[{"key":"..","size":N,"reason":".."},...]},
//  "changed":{...}, "delete":{...}, "same":{"count":N,"bytes":N}, "skip":{...}}
std::string PreviewJson(const SyncPreview& preview, SyncDirection direction);

} // namespace zym
