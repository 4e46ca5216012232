// The planner's merge: one table of cases, each two sorted streams and the actions expected.
#include "sync/sync_planner.h"

#include <gtest/gtest.h>
#include <map>

using namespace zym;

namespace {

// One entry of a fake listing, fed to the planner by one of the two sources built in Plan.
struct Side
{
    std::string key;
    std::int64_t size;
    std::int64_t mtime;
    char content; // what the injected content check compares: 'u' unknown
};

// One row of the table. The local and remote lists must already be in ascending key order, because
// the planner merges them key by key and stops at any disorder.
struct PlanCase
{
    const char* name;
    SyncDirection direction;
    // When true, a key found only at the destination yields a "delete" action. When false, such a
    // key yields no action at all.
    bool deleteGone;
    // When content is unknown, decide by modification time. When false, an unknown content is
    // always "changed", as the copy case below expects.
    bool unknownByTime;
    std::vector<std::string> excludes;
    std::vector<Side> local;
    std::vector<Side> remote;
    std::vector<std::string> expected; // "kind key" per action, in order
};

// Drains the planner and returns one "kind key" string per action. Only after the last action does
// it copy the planner's error text, if a place for it is given.
std::vector<std::string> Plan(const PlanCase& c, std::string* error = nullptr)
{
    // These cursors are captured by reference. Each call to a source hands out the next entry and
    // returns nullopt once its list is used up.
    std::size_t li = 0, ri = 0;
    SyncPlanner::LocalSource local = [&]() -> std::optional<LocalEntry> {
        if (li == c.local.size()) {
            return std::nullopt;
        }
        const Side& s = c.local[li++];
        // Local paths are "/x/" plus the key. Remote paths are "p/" plus the key, which is the
        // form the out-of-order message names.
        return LocalEntry{.key = s.key, .path = "/x/" + s.key, .size = s.size, .mtime = s.mtime};
    };
    SyncPlanner::RemoteSource remote = [&]() -> std::optional<RemoteEntry> {
        if (ri == c.remote.size()) {
            return std::nullopt;
        }
        const Side& s = c.remote[ri++];
        // The content letter becomes the remote etag as a one-character string, so the check can
        // compare it with the local letter.
        return RemoteEntry{s.key, "p/" + s.key, s.size, std::string(1, s.content), s.mtime};
    };
    // The content check stands in for the file read: the local side's content letter against the
    // remote's ("etag"); 'u' on either side is unknown.
    std::map<std::string, char> localContent;
    // A later duplicate key overwrites an earlier one's letter.
    for (const auto& s : c.local) {
        localContent[s.key] = s.content;
    }
    auto check = [&](const LocalEntry& l, const RemoteEntry& r) {
        const char mine = localContent[l.key];
        if (mine == 'u' || r.etag == "u") {
            return ContentMatch::Unknown;
        }
        return r.etag == std::string(1, mine) ? ContentMatch::Same : ContentMatch::Differs;
    };
    // The options are given as direction, deleteGone, excludes, unknownByTime, which is not the
    // field order of PlanCase.
    SyncPlanner planner(local, remote, {c.direction, c.deleteGone, c.excludes, c.unknownByTime}, check);
    std::vector<std::string> out;
    while (auto a = planner.Next()) {
        out.push_back(std::string(SyncKindName(a->kind)) + " " + a->key);
    }
    if (error != nullptr) {
        *error = planner.Error();
    }
    return out;
}

const SyncDirection Up = SyncDirection::Upload;
const SyncDirection Down = SyncDirection::Download;

} // namespace

TEST(SyncPlanner, MergesTheStreamsKeyByKey)
{
    // In the first case, "a" exists only locally, so it is new. "b" has equal size and matching
    // letters, so it is same. "c" has size 3 against 4, so it is changed. "d" exists only remotely
    // and deleteGone is off, so it yields nothing. Actions come out in merged key order, and
    // "same" rows are listed too.
    const std::vector<PlanCase> cases{
        {"upload: new, same, size change, gone kept",
         Up,
         false,
         true,
         {},
         {{"a", 1, 10, 'x'}, {"b", 2, 10, 'x'}, {"c", 3, 10, 'x'}},
         {{"b", 2, 10, 'x'}, {"c", 4, 10, 'x'}, {"d", 1, 10, 'x'}},
         {"new a", "same b", "changed c"}},
        {"upload with delete: the gone key goes",
         Up,
         true,
         true,
         {},
         {{"a", 1, 10, 'x'}},
         {{"a", 1, 10, 'x'}, {"b", 1, 10, 'x'}},
         {"same a", "delete b"}},
        {"same size, other bytes: changed although older",
         Up,
         false,
         true,
         {},
         {{"a", 5, 1, 'x'}},
         {{"a", 5, 99, 'y'}},
         {"changed a"}},
        {"same size, same bytes: same although newer",
         Up,
         false,
         true,
         {},
         {{"a", 5, 99, 'x'}},
         {{"a", 5, 1, 'x'}},
         {"same a"}},
        {"content unknown: the newer source counts (upload)",
         Up,
         false,
         true,
         {},
         {{"new", 5, 20, 'u'}, {"old", 5, 5, 'u'}},
         {{"new", 5, 10, 'u'}, {"old", 5, 10, 'u'}},
         {"changed new", "same old"}},
        {"content unknown: the newer source counts (download)",
         Down,
         false,
         true,
         {},
         {{"new", 5, 5, 'u'}, {"old", 5, 20, 'u'}},
         {{"new", 5, 10, 'u'}, {"old", 5, 10, 'u'}},
         {"changed new", "same old"}},
        {"content unknown in a copy: always changed",
         Up,
         false,
         false,
         {},
         {{"a", 5, 1, 'u'}},
         {{"a", 5, 10, 'u'}},
         {"changed a"}},
        {"download with delete: local extras go, object extras come",
         Down,
         true,
         true,
         {},
         {{"a", 1, 1, 'x'}, {"z", 1, 1, 'x'}},
         {{"a", 1, 1, 'x'}, {"m", 1, 1, 'x'}},
         {"same a", "new m", "delete z"}},
        {"excluded keys: neither copied nor deleted",
         Up,
         true,
         true,
         {"*.tmp", "cache/*"},
         {{"a.tmp", 1, 1, 'x'}, {"b", 1, 1, 'x'}, {"cache/x", 1, 1, 'x'}},
         {{"c.tmp", 1, 1, 'x'}, {"cache/y", 1, 1, 'x'}},
         {"new b"}},
        {"folder markers are never files nor gone",
         Down,
         true,
         true,
         {},
         {},
         {{"dir/", 0, 1, 'x'}, {"dir/f", 1, 1, 'x'}},
         {"new dir/f"}},
        {"upload with delete keeps folder markers",
         Up,
         true,
         true,
         {},
         {{"dir/f", 1, 1, 'x'}},
         {{"dir/", 0, 1, 'x'}, {"dir/f", 1, 1, 'x'}},
         {"same dir/f"}},
        {"keys that are no safe local path are skipped",
         Down,
         false,
         true,
         {},
         {},
         {{"a/../b", 1, 1, 'x'}, {"a//b", 1, 1, 'x'}, {"ok", 1, 1, 'x'}},
         {"skip a/../b", "skip a//b", "new ok"}},
        {"interleaved keys: '-' sorts before '/'",
         Up,
         false,
         true,
         {},
         {{"a-b", 1, 1, 'x'}, {"a/c", 1, 1, 'x'}},
         {{"a-b", 1, 1, 'x'}, {"a/c", 2, 1, 'x'}},
         {"same a-b", "changed a/c"}},
        {"both empty", Up, true, true, {}, {}, {}, {}},
    };
    // Every case must also finish with an empty error, so no stream counts as out of order.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(Plan(c, &error), c.expected) << c.name;
        EXPECT_EQ(error, "") << c.name;
    }
}

TEST(SyncPlanner, StopsWhenAStreamIsOutOfOrder)
{
    // A merge of a stream out of order would take "a" (listed after "b") for gone from the source;
    // the planner stops at the disorder and says so, and callers then carry out no delete.
    const PlanCase c{
        "", Down, true, true, {}, {{"a", 1, 1, 'x'}, {"b", 1, 1, 'x'}}, {{"b", 1, 1, 'x'}, {"a", 1, 1, 'x'}},
        {}};
    // The remote stream lists "b" before "a". The message names the remote path "p/a", where the
    // disorder was found.
    std::string error;
    Plan(c, &error);
    EXPECT_NE(error.find("out of key order at p/a"), std::string::npos) << error;
    const PlanCase local{"", Up, true, true, {}, {{"b", 1, 1, 'x'}, {"a", 1, 1, 'x'}}, {}, {}};
    // The error string is reused. This second Plan overwrites it, and a local disorder is reported
    // by its key rather than a path.
    Plan(local, &error);
    EXPECT_NE(error.find("local walk came out of key order at a"), std::string::npos) << error;
}

TEST(SyncPlanner, SafeRelativeKeys)
{
    // Rejected forms include an empty key, a leading or trailing slash, an empty segment, a "." or
    // ".." segment, and both ".zymdownload" names. A segment that merely starts with a dot is
    // allowed, and so are spaces.
    const std::pair<const char*, bool> cases[] = {
        {"a", true},
        {"a/b", true},
        {"", false},
        {"/a", false},
        {"a/", false},
        {"a//b", false},
        {"./a", false},
        {"a/../b", false},
        {"..", false},
        {"a/.b", true},
        {"x.zymdownload", false},
        {"x.zymdownload.tmp", false},
        {"a b/c", true},
    };
    for (const auto& [key, safe] : cases) {
        EXPECT_EQ(SafeRelativeKey(key), safe) << key;
    }
}

TEST(SyncPlanner, IsoTimes)
{
    EXPECT_EQ(ParseIsoTime("1970-01-01T00:00:00.000Z"), 0);
    // The "Z" form and the "+08:00" form name the same instant. An offset is therefore subtracted
    // to reach UTC seconds: 19:44:39+08:00 is 11:44:39Z.
    EXPECT_EQ(ParseIsoTime("2026-12-13T11:44:39.000Z"), 1797162279);
    EXPECT_EQ(ParseIsoTime("2026-12-13T19:44:39+08:00"), 1797162279);
    // Unparsable text gives 0, the same value as the epoch itself.
    EXPECT_EQ(ParseIsoTime("not a date"), 0);
}
