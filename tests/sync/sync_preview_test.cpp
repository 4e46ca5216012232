// The preview of a plan: counts and bytes per kind, the first rows only, and its JSON form.
#include "sync/sync_preview.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

using namespace zym;

namespace {

// Keys are zero-padded to three digits ("f000", "f001", …), so they come out already in ascending
// order. Every entry has the given size and mtime 1.
std::vector<LocalEntry> LocalFiles(int count, std::int64_t size)
{
    std::vector<LocalEntry> out;
    for (int i = 0; i < count; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "f%03d", i);
        out.push_back({key, std::string("/x/") + key, size, 1});
    }
    return out;
}

// The lists and cursors live in shared_ptrs copied into the lambdas. The planner returned by value
// therefore still owns its data after this function ends. deleteGone is on, there are no excludes,
// and the check always says Same.
SyncPlanner MakePlanner(std::vector<LocalEntry> local, std::vector<RemoteEntry> remote,
                        SyncDirection direction)
{
    auto l = std::make_shared<std::vector<LocalEntry>>(std::move(local));
    auto r = std::make_shared<std::vector<RemoteEntry>>(std::move(remote));
    auto li = std::make_shared<std::size_t>(0), ri = std::make_shared<std::size_t>(0);
    return SyncPlanner(
        [l, li]() -> std::optional<LocalEntry> {
            return *li < l->size() ? std::optional((*l)[(*li)++]) : std::nullopt;
        },
        [r, ri]() -> std::optional<RemoteEntry> {
            return *ri < r->size() ? std::optional((*r)[(*ri)++]) : std::nullopt;
        },
        {direction, true, {}, true},
        [](const LocalEntry&, const RemoteEntry&) { return ContentMatch::Same; });
}

} // namespace

// Merged order: all "f…" keys sort before "gone", which sorts before "same". New bytes are 12 × 10
// = 120. The delete counts the remote object's 100 bytes. With a limit of 5, only f000–f004 are
// kept as rows.
TEST(SyncPreview, CountsEveryActionAndKeepsTheFirstRows)
{
    // 12 new files of 10 bytes; one object of 7 bytes equal; one of 100 bytes gone.
    auto local = LocalFiles(12, 10);
    local.push_back({"same", "/x/same", 7, 1});
    std::vector<RemoteEntry> remote{{"gone", "p/gone", 100, "e", 1}, {"same", "p/same", 7, "e", 1}};
    SyncPlanner planner = MakePlanner(local, remote, SyncDirection::Upload);
    const SyncPreview preview = PreviewPlan(planner, SyncDirection::Upload, 5);
    EXPECT_EQ(preview.counts.Count(SyncKind::New), 12);
    EXPECT_EQ(preview.counts.Bytes(SyncKind::New), 120);
    EXPECT_EQ(preview.counts.Count(SyncKind::Delete), 1);
    EXPECT_EQ(preview.counts.Bytes(SyncKind::Delete), 100); // the destination's size
    EXPECT_EQ(preview.counts.Count(SyncKind::Same), 1);
    EXPECT_EQ(preview.first[static_cast<int>(SyncKind::New)].size(), 5u);
    EXPECT_EQ(preview.first[static_cast<int>(SyncKind::New)].front().key, "f000");
    // Same actions are counted but keep no rows.
    EXPECT_TRUE(preview.first[static_cast<int>(SyncKind::Same)].empty());

    // The unique_ptr frees the parsed tree with cJSON_Delete. The ASSERT stops the test before any
    // lookup if parsing failed.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(
        cJSON_Parse(PreviewJson(preview, SyncDirection::Upload).c_str()), &cJSON_Delete);
    ASSERT_TRUE(json);
    const cJSON* added = cJSON_GetObjectItemCaseSensitive(json.get(), "new");
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(added, "count")->valuedouble, 12);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(added, "first")), 5);
    const cJSON* gone = cJSON_GetArrayItem(
        cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(json.get(), "delete"), "first"), 0);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(gone, "key")->valuestring, "gone");
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(gone, "size")->valuedouble, 100);
}

TEST(SyncPreview, ACancelledPreviewSaysSo)
{
    SyncPlanner planner = MakePlanner(LocalFiles(3, 1), {}, SyncDirection::Upload);
    // The token is cancelled before PreviewPlan starts, so the preview reports "cancelled" as its
    // error.
    CancelToken cancel;
    cancel.Cancel();
    EXPECT_EQ(PreviewPlan(planner, SyncDirection::Upload, 5, &cancel).error, "cancelled");
}
