/*
 * Runs a whole plan to summarise it before anything changes. PreviewPlan calls Next until the end,
 * adds each action's count and bytes (SizeOf) to its kind, and keeps the first firstRows actions
 * of each kind except Same. The error is the planner's own, or "cancelled". PreviewJson turns the
 * summary into one JSON object with a part per kind.
 */
#include "sync/sync_preview.h"

#include <cjson/cJSON.h>
#include <memory>

namespace zym {

std::int64_t SyncCounts::SizeOf(const SyncAction& a, SyncDirection direction)
{
    // The source's size for a copy, the destination's for a delete.
    const bool sourceIsLocal = direction == SyncDirection::Upload;
    // On upload, a New action counts the local size and a Delete counts the remote size. On
    // download it is the other way round.
    const bool useLocal = a.kind == SyncKind::Delete ? !sourceIsLocal : sourceIsLocal;
    if (useLocal) {
        return a.local ? a.local->size : 0;
    }
    return a.remote ? a.remote->size : 0;
}

void SyncCounts::Add(const SyncAction& action, std::int64_t size)
{
    // The kind's enum value is the array index, which holds for the five kinds in their declared
    // order.
    const auto kind = static_cast<std::size_t>(action.kind);
    ++count[kind];
    bytes[kind] += size;
}

SyncPreview PreviewPlan(SyncPlanner& planner, SyncDirection direction, std::size_t firstRows,
                        const CancelToken* cancel)
{
    SyncPreview preview;
    while (auto action = planner.Next()) {
        // Cancellation is checked only between actions. The action just produced is not counted,
        // and the counts so far stay in the result.
        if (cancel != nullptr && cancel->IsCancelled()) {
            preview.error = "cancelled";
            return preview;
        }
        preview.counts.Add(*action, SyncCounts::SizeOf(*action, direction));
        auto& rows = preview.first[static_cast<std::size_t>(action->kind)];
        // Every action is counted. Only the row list stops at firstRows, and Same actions never
        // get rows.
        if (action->kind != SyncKind::Same && rows.size() < firstRows) {
            rows.push_back(std::move(*action));
        }
    }
    // An empty string when the plan ended normally.
    preview.error = planner.Error();
    return preview;
}

std::string PreviewJson(const SyncPreview& preview, SyncDirection direction)
{
    using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;
    Json root(cJSON_CreateObject(), &cJSON_Delete);
    cJSON_AddStringToObject(root.get(), "error", preview.error.c_str());
    for (const SyncKind kind :
         {SyncKind::New, SyncKind::Changed, SyncKind::Delete, SyncKind::Same, SyncKind::Skip}) {
        cJSON* part = cJSON_AddObjectToObject(root.get(), SyncKindName(kind));
        cJSON_AddNumberToObject(part, "count", static_cast<double>(preview.counts.Count(kind)));
        cJSON_AddNumberToObject(part, "bytes", static_cast<double>(preview.counts.Bytes(kind)));
        // Same carries only its count and bytes, with no "first" array.
        if (kind == SyncKind::Same) {
            continue;
        }
        cJSON* rows = cJSON_AddArrayToObject(part, "first");
        for (const SyncAction& a : preview.first[static_cast<std::size_t>(kind)]) {
            cJSON* row = cJSON_CreateObject();
            cJSON_AddStringToObject(row, "key", a.key.c_str());
            cJSON_AddNumberToObject(row, "size", static_cast<double>(SyncCounts::SizeOf(a, direction)));
            cJSON_AddStringToObject(row, "reason", a.reason.c_str());
            cJSON_AddItemToArray(rows, row);
        }
    }
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(root.get()), &cJSON_free);
    // A null result from cJSON printing yields "{}".
    return text ? text.get() : "{}";
}

} // namespace zym
