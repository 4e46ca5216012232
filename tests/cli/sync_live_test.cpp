// zym sync against the local service: same-size changes found by content in a single-request and
// in a multipart object (both ways, with the times saying the opposite), --dry-run changes
// nothing, --delete deletes exactly the gone keys, and a killed sync run again ends equal.
#include "cli_fixture.h"

#include <random>
#include <sys/time.h>

using namespace zymtest;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
// 5 MiB written as a decimal string for --part-size; each run that must produce a multipart object
// passes it.
const std::string kPartSize = std::to_string(5 * kMiB);

// Sets both the access and the modification time of the file to the given second.
void SetTime(const std::string& path, std::int64_t seconds)
{
    const timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

// XOR with the nonzero 0x5a always changes the byte and keeps the size, which is what makes a
// same-size change.
std::string Flipped(std::string bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    return bytes;
}

// Counts --json lines whose event matches and, when member is given, whose member equals value;
// each matching line adds 1.
int Count(const ZymResult& r, const std::string& event, const std::string& member = "",
          const std::string& value = "")
{
    int n = 0;
    for (const auto& line : JsonLines(r.out)) {
        n += Member(line.get(), "event") == event &&
             (member.empty() || Member(line.get(), member.c_str()) == value);
    }
    return n;
}

} // namespace

// 4000 bytes go up in one request. 12 MiB + 1 at 5 MiB parts goes in three parts (5 + 5 + 2 MiB +
// 1), which is why the listing's ETag must end in -3.
TEST_F(CliTest, SyncUpFindsSameSizeChangesInPlainAndMultipartObjects)
{
    const std::string small = BytePattern(4000, 1), big = BytePattern(12 * kMiB + 1, 2);
    WriteFile(Local("src/small"), small);
    WriteFile(Local("src/big"), big);
    ASSERT_EQ(Zym({"sync", "--part-size", kPartSize, Local("src"), Remote("s")}).status, 0);
    EXPECT_EQ(ObjectBytes("s/big"), big);
    const ZymResult listed = Zym({"ls", "--json", Remote("s/big")});
    ASSERT_NE(listed.out.find("-3\""), std::string::npos) << "a multipart ETag: " << listed.out;

    // Same sizes, one byte each, and the files made older than the objects: only the content tells.
    WriteFile(Local("src/small"), Flipped(small, 10));
    // Byte 11 MiB lies in the third part. Both files then get a fixed past time, older than the
    // objects, so size and time both say unchanged and only comparing content can find the change.
    WriteFile(Local("src/big"), Flipped(big, 11 * kMiB));
    SetTime(Local("src/small"), 946684800);
    SetTime(Local("src/big"), 946684800);
    const ZymResult plan = Zym({"sync", "--dry-run", "--json", Local("src"), Remote("s")});
    ASSERT_EQ(plan.status, 0) << plan.err;
    // The dry run must plan both files as changed, with content as the reason for each.
    EXPECT_EQ(Count(plan, "plan", "action", "changed"), 2) << plan.out;
    EXPECT_EQ(Count(plan, "plan", "reason", "content"), 2) << plan.out;
    ASSERT_EQ(Zym({"sync", "--part-size", kPartSize, Local("src"), Remote("s")}).status, 0);
    EXPECT_EQ(ObjectBytes("s/small"), Flipped(small, 10));
    EXPECT_EQ(ObjectBytes("s/big"), Flipped(big, 11 * kMiB));

    // Nothing left to do: no transfer at all.
    const ZymResult again = Zym({"sync", "--json", Local("src"), Remote("s")});
    // A further run must transfer nothing: no done events and a summary of 2 unchanged.
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(Count(again, "done"), 0) << again.out;
    EXPECT_EQ(Count(again, "summary", "unchanged", "2"), 1) << again.out;
}

TEST_F(CliTest, SyncDownFindsSameSizeChangesAlthoughTheFilesAreNewer)
{
    // 12 MiB + 7 at 5 MiB parts again goes in three parts.
    const std::string small = BytePattern(4000, 3), big = BytePattern(12 * kMiB + 7, 4);
    WriteFile(Local("up/small"), small);
    WriteFile(Local("up/big"), big);
    ASSERT_EQ(Zym({"sync", "--part-size", kPartSize, Local("up"), Remote("p")}).status, 0);
    ASSERT_EQ(Zym({"sync", Remote("p"), Local("down")}).status, 0);
    // EXPECT_TRUE on == keeps a failure from printing both 12 MiB strings.
    EXPECT_TRUE(ReadFile(Local("down/big")) == big);

    // The objects change (same sizes; the big one again in parts); the local copies look newer.
    WriteFile(Local("up/small"), Flipped(small, 0));
    // The changed big file goes up again in three parts with the same part size.
    WriteFile(Local("up/big"), Flipped(big, 3));
    SetTime(Local("up/small"), 946684800);
    SetTime(Local("up/big"), 946684800);
    ASSERT_EQ(Zym({"sync", "--part-size", kPartSize, Local("up"), Remote("p")}).status, 0);
    // The local copies are set a day ahead, so their times say the local side is newer; the
    // downward sync must still fetch both by content.
    const std::int64_t future = static_cast<std::int64_t>(std::time(nullptr)) + 86400;
    SetTime(Local("down/small"), future);
    SetTime(Local("down/big"), future);
    const ZymResult r = Zym({"sync", "--json", Remote("p"), Local("down")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r, "done"), 2) << r.out;
    EXPECT_TRUE(ReadFile(Local("down/small")) == Flipped(small, 0));
    EXPECT_TRUE(ReadFile(Local("down/big")) == Flipped(big, 3));
}

// The checksums of files read once are kept: a second sync with nothing changed reads no file,
// a touched file is read again (and found unchanged), a same-size change is still found.
TEST_F(CliTest, SecondSyncReadsNoFileATouchedOneIsReadAgain)
{
    // Five 3000-byte files and one of 12 MiB + 3, uploaded once without --json.
    for (int i = 0; i < 5; ++i) {
        WriteFile(Local("src/f" + std::to_string(i)), BytePattern(3000, 10 + static_cast<unsigned>(i)));
    }
    WriteFile(Local("src/big"), BytePattern(12 * kMiB + 3, 9));
    ASSERT_EQ(Zym({"sync", "--part-size", kPartSize, Local("src"), Remote("h")}).status, 0);
    // Returns the summary line's hashed count, or a text that matches no number when there is no
    // summary.
    auto hashed = [](const ZymResult& r) {
        for (const auto& line : JsonLines(r.out)) {
            if (Member(line.get(), "event") == "summary") {
                return Member(line.get(), "hashed");
            }
        }
        return std::string("no summary");
    };
    const ZymResult first = Zym({"sync", "--json", Local("src"), Remote("h")});
    ASSERT_EQ(first.status, 0) << first.err;
    // The first --json run reads all six files, since each has an object of the same size. The
    // second reads none and still counts all six as unchanged.
    EXPECT_EQ(hashed(first), "6") << first.out; // every same-size pair read once
    const ZymResult second = Zym({"sync", "--json", Local("src"), Remote("h")});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(hashed(second), "0") << second.out;
    EXPECT_EQ(Count(second, "summary", "unchanged", "6"), 1) << second.out;

    // Only the time changes, so just this file is read again and found unchanged.
    SetTime(Local("src/f2"), 1700000000); // touched: the same bytes, another time
    const ZymResult touched = Zym({"sync", "--json", Local("src"), Remote("h")});
    ASSERT_EQ(touched.status, 0) << touched.err;
    EXPECT_EQ(hashed(touched), "1") << touched.out;
    EXPECT_EQ(Count(touched, "summary", "unchanged", "6"), 1) << touched.out;

    // Same size, other bytes and a new time from the write: one file is read, one is uploaded, and
    // the object must hold the new bytes.
    WriteFile(Local("src/f3"), Flipped(BytePattern(3000, 13), 7)); // same size, other bytes
    const ZymResult changed = Zym({"sync", "--json", Local("src"), Remote("h")});
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(hashed(changed), "1") << changed.out;
    EXPECT_EQ(Count(changed, "done"), 1) << changed.out;
    EXPECT_EQ(ObjectBytes("h/f3"), Flipped(BytePattern(3000, 13), 7));
}

TEST_F(CliTest, DryRunPrintsThePlanAndChangesNothing)
{
    // These sizes give the plan's numbers: new 3 B, changed 10 B ("longer now" against "short"),
    // deleted 4 B for gone, and same unchanged.
    WriteFile(Local("src/new"), "new");
    WriteFile(Local("src/changed"), "longer now");
    WriteFile(Local("src/same"), "same");
    PutBytes("d/changed", "short");
    PutBytes("d/same", "same");
    PutBytes("d/gone", "gone");
    const ZymResult r = Zym({"sync", "--dry-run", "--delete", Local("src"), Remote("d")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("new"), std::string::npos);
    for (const char* line : {"zym://", "d/new", "d/changed", "d/gone"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("plan: 1 new (3 B), 1 changed (10 B), 1 deleted (4 B), 1 unchanged"),
              std::string::npos)
        << r.out;
    // The bucket must still hold exactly the three old keys, with d/changed untouched.
    EXPECT_EQ(Keys("d/"), (std::vector<std::string>{"d/changed", "d/gone", "d/same"}));
    EXPECT_EQ(ObjectBytes("d/changed"), "short");
    // Downwards too: no file appears, none goes, and nothing was queued.
    WriteFile(Local("dst/extra"), "x");
    const ZymResult down = Zym({"sync", "--dry-run", "--delete", Remote("d"), Local("dst")});
    ASSERT_EQ(down.status, 0) << down.err;
    // The downward dry run with --delete must neither fetch files nor remove extra, and status
    // must show no queued job.
    EXPECT_EQ(Files(Local("dst")), std::vector<std::string>{"extra"});
    EXPECT_NE(Zym({"status"}).out.find("nothing to resume"), std::string::npos);
}

TEST_F(CliTest, DeleteRemovesExactlyTheGoneKeys)
{
    WriteFile(Local("src/a"), "a");
    WriteFile(Local("src/c/d"), "d");
    WriteFile(Local("src/skip.tmp"), "local only, excluded");
    // x/ holds keys that are gone locally (b, c/e, y/z) and one matching the exclude (e.tmp);
    // xa/outside lies beside the prefix.
    for (const char* key : {"x/a", "x/b", "x/c/d", "x/c/e", "x/e.tmp", "x/y/z", "xa/outside"}) {
        PutBytes(key, "old");
    }
    const ZymResult up = Zym({"sync", "--delete", "--exclude", "*.tmp", Local("src"), Remote("x")});
    ASSERT_EQ(up.status, 0) << up.err;
    // Gone: b, c/e, y/z; kept: the excluded e.tmp and the key beside the prefix.
    EXPECT_EQ(Keys(), (std::vector<std::string>{"x/a", "x/c/d", "x/e.tmp", "xa/outside"}));
    // x/a now holds the local content, not old.
    EXPECT_EQ(ObjectBytes("x/a"), "a");

    WriteFile(Local("dst/a"), "a");
    WriteFile(Local("dst/old/f"), "gone from the bucket");
    WriteFile(Local("dst/keep.tmp"), "excluded");
    const ZymResult down = Zym({"sync", "--delete", "--exclude", "*.tmp", Remote("x"), Local("dst")});
    ASSERT_EQ(down.status, 0) << down.err;
    // Going down, old/f is deleted, c/d is fetched and the excluded keep.tmp is kept.
    EXPECT_EQ(Files(Local("dst")), (std::vector<std::string>{"a", "c/d", "keep.tmp"}));
}

TEST_F(CliTest, KilledSyncRunAgainEndsEqual)
{
    // 21 files: the 12 MiB + 3 one and twenty of 20000 + i bytes.
    std::map<std::string, std::string> files{{"big", BytePattern(12 * kMiB + 3, 9)}};
    for (int i = 0; i < 20; ++i) {
        files["f" + std::to_string(i)] = BytePattern(20000 + i, 10 + i);
    }
    for (const auto& [name, bytes] : files) {
        WriteFile(Local("src/" + name), bytes);
    }
    // PUTs are throttled to 3,000,000 bytes per second, so the sync is still transferring when the
    // kill lands.
    FaultRule slow("{\"bucket\":\"" + bucket_ + "\",\"method\":\"PUT\",\"throttle_bps\":3000000}");
    // A fixed seed makes the kill delays, 300 to 1799 ms, the same on every run of the test.
    std::mt19937 random(5);
    int kills = 0;
    for (;;) {
        ZymProcess p(home_, Env());
        p.Start({"sync", "--part-size", kPartSize, Local("src"), Remote("k")});
        // Only the first three runs are killed; later runs go to the end.
        if (kills < 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 1500));
            p.Signal(SIGKILL);
        }
        const ZymResult r = p.Wait();
        // A run ended by the kill reports 128 + SIGKILL and is counted. A run that finished before
        // its kill must exit 0, which ends the loop.
        if (r.status == 128 + SIGKILL) {
            ++kills;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        break;
    }
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(ObjectBytes("k/" + name), bytes) << name;
    }
    // Exactly 21 keys under k/, so the killed runs left no extra object.
    EXPECT_EQ(Keys("k/").size(), files.size());
}
