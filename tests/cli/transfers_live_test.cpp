// cp and mv in every direction through the engine, and interrupted transfers run again: killed
// at random points (SIGKILL) or stopped with Ctrl+C (SIGINT), then the same command or
// `zym resume` ends with every byte equal.
#include "cli_fixture.h"

#include <random>

using namespace zymtest;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
const std::string kPartSize = std::to_string(5 * kMiB);

// A tree with small files, an empty one, a name with a space and a 12 MiB file (3 parts of 5 MiB).
std::map<std::string, std::string> MakeTree(const std::string& folder, unsigned seed)
{
    std::map<std::string, std::string> files{
        {"a.txt", BytePattern(1000, seed)},
        {"empty", ""},
        {"sub/b c.bin", BytePattern(300000, seed + 1)},
        {"sub/deeper/d", BytePattern(17, seed + 2)},
        {"big.bin", BytePattern(12 * kMiB + 5, seed + 3)},
    };
    for (const auto& [name, bytes] : files) {
        WriteFile(folder + "/" + name, bytes);
    }
    return files;
}

} // namespace

class CliTransferTest : public CliTest
{
protected:
    void ExpectTreeOnService(const std::map<std::string, std::string>& files, const std::string& prefix)
    {
        std::vector<std::string> expectedKeys;
        for (const auto& [name, bytes] : files) {
            expectedKeys.push_back(prefix + name);
            EXPECT_EQ(ObjectBytes(prefix + name), bytes) << name;
        }
        EXPECT_EQ(Keys(prefix), expectedKeys);
    }
    void ExpectTreeOnDisk(const std::map<std::string, std::string>& files, const std::string& folder)
    {
        std::vector<std::string> expected;
        for (const auto& [name, bytes] : files) {
            expected.push_back(name);
            EXPECT_TRUE(ReadFile(folder + "/" + name) == bytes) << name;
        }
        EXPECT_EQ(Files(folder), expected);
    }
    // Runs the command, killing it at random points until a run ends by itself (at most `kills`
    // kills); returns the kills made and the last result.
    std::pair<int, ZymResult> RunWithKills(const std::vector<std::string>& args, int kills, unsigned seed)
    {
        std::mt19937 random(seed);
        int made = 0;
        for (;;) {
            ZymProcess p(home_, Env());
            p.Start(args);
            if (made < kills) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 1500));
                p.Signal(SIGKILL);
                const ZymResult r = p.Wait();
                if (r.status == 128 + SIGKILL) {
                    ++made;
                    continue;
                }
                return {made, r};
            }
            return {made, p.Wait()};
        }
    }
};

TEST_F(CliTransferTest, CopiesTreesBothWaysAndOnTheService)
{
    const auto files = MakeTree(Local("tree"), 1);
    const ZymResult up = Zym({"cp", "-r", "--part-size", kPartSize, Local("tree"), Remote("t")});
    ASSERT_EQ(up.status, 0) << up.err << up.out;
    ExpectTreeOnService(files, "t/");
    // The big file went up in parts: its ETag is the multipart checksum of 3 parts.
    const ZymResult listed = Zym({"ls", "--json", Remote("t/big.bin")});
    EXPECT_NE(listed.out.find("-3\""), std::string::npos) << listed.out;

    const ZymResult down = Zym({"cp", "-r", Remote("t/"), Local("down")});
    ASSERT_EQ(down.status, 0) << down.err;
    ExpectTreeOnDisk(files, Local("down"));

    // One object into a folder, under its own name.
    ASSERT_EQ(Zym({"cp", Remote("t/sub/b c.bin"), Local("down")}).status, 0);
    EXPECT_TRUE(ReadFile(Local("down/b c.bin")) == files.at("sub/b c.bin"));

    // On the service: one object, and a prefix whose big object is copied in parts.
    ASSERT_EQ(Zym({"cp", Remote("t/a.txt"), Remote("copy/one.txt")}).status, 0);
    EXPECT_EQ(ObjectBytes("copy/one.txt"), files.at("a.txt"));
    const ZymResult tree = Zym({"cp", "-r", "--part-size", kPartSize, Remote("t/"), Remote("copy2/")});
    ASSERT_EQ(tree.status, 0) << tree.err;
    ExpectTreeOnService(files, "copy2/");

    // A prefix without -r, a missing source: errors with their reason.
    const ZymResult noR = Zym({"cp", Remote("t/"), Local("x")});
    EXPECT_EQ(noR.status, 2);
    const ZymResult missing = Zym({"cp", Remote("nothing"), Local("x")});
    EXPECT_EQ(missing.status, 1);
    const ZymResult missingLocal = Zym({"cp", Local("no-such-file"), Remote("x")});
    EXPECT_EQ(missingLocal.status, 1);
    EXPECT_NE(missingLocal.err.find("no-such-file"), std::string::npos);
}

// Copies on the service skip a target that holds the same size and ETag, and copy again one that
// changed, also when only its content did; a multipart source keeps its layout and a large
// single-request source is copied in one request, so the copy's ETag is the source's and a second
// run finds it unchanged too.
TEST_F(CliTransferTest, ServiceCopiesSkipWhatTheTargetHoldsAlready)
{
    const auto files = MakeTree(Local("tree"), 5);
    ASSERT_EQ(Zym({"cp", "-r", "--part-size", kPartSize, Local("tree"), Remote("t")}).status, 0);
    auto events = [](const ZymResult& r, const std::string& event) {
        std::vector<std::string> sources;
        for (const auto& line : JsonLines(r.out)) {
            if (Member(line.get(), "event") == event) {
                sources.push_back(Member(line.get(), "source"));
            }
        }
        return sources;
    };
    const ZymResult first = Zym({"cp", "-r", "--json", Remote("t/"), Remote("c/")});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(events(first, "done").size(), files.size()) << first.out;
    ExpectTreeOnService(files, "c/");
    const ZymResult second = Zym({"cp", "-r", "--json", Remote("t/"), Remote("c/")});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(events(second, "done").empty()) << second.out;
    EXPECT_EQ(events(second, "unchanged").size(), files.size()) << second.out;

    // The same size, other bytes: only the ETag tells; one object is copied again.
    std::string changed = files.at("a.txt");
    changed[0] = static_cast<char>(changed[0] ^ 1);
    PutBytes("t/a.txt", changed);
    const ZymResult third = Zym({"cp", "-r", "--json", Remote("t/"), Remote("c/")});
    ASSERT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(events(third, "done"), std::vector<std::string>{Remote("t/a.txt")}) << third.out;
    EXPECT_EQ(ObjectBytes("c/a.txt"), changed);
    // One object: the same rule.
    const ZymResult one = Zym({"cp", "--json", Remote("t/a.txt"), Remote("c/a.txt")});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(events(one, "unchanged").size(), 1u) << one.out;

    // A single-request source above the part threshold is still copied in one request: its copy
    // keeps the plain MD5, and a second run leaves it.
    const std::string big(65 * 1024 * 1024 + 7, 'b');
    PutBytes("big/one.bin", big);
    ASSERT_EQ(Zym({"cp", "--json", Remote("big/one.bin"), Remote("bigcopy/one.bin")}).status, 0);
    const ZymResult again = Zym({"cp", "--json", Remote("big/one.bin"), Remote("bigcopy/one.bin")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(events(again, "unchanged").size(), 1u) << again.out;
    EXPECT_EQ(ObjectBytes("bigcopy/one.bin").size(), big.size());
}

TEST_F(CliTransferTest, MoveRemovesTheSourcesOnceCopied)
{
    const auto files = MakeTree(Local("tree"), 2);
    ASSERT_EQ(Zym({"mv", "-r", "--part-size", kPartSize, Local("tree"), Remote("m/")}).status, 0);
    ExpectTreeOnService(files, "m/");
    EXPECT_TRUE(Files(Local("tree")).empty());
    ASSERT_EQ(Zym({"mv", "-r", Remote("m/"), Local("back")}).status, 0);
    ExpectTreeOnDisk(files, Local("back"));
    EXPECT_TRUE(Keys("m/").empty());
    PutBytes("one", "1");
    ASSERT_EQ(Zym({"mv", Remote("one"), Remote("two")}).status, 0);
    EXPECT_FALSE(ObjectExists("one"));
    EXPECT_EQ(ObjectBytes("two"), "1");
}

TEST_F(CliTransferTest, KilledUploadRunAgainEndsWithEveryByteAndNoPartTwiceBeyondThoseInFlight)
{
    const auto files = MakeTree(Local("tree"), 3);
    // Slow enough for the kills to land while parts are on the way.
    // The parts' rule comes first (one rule acts on a request): it counts them as it slows them.
    FaultRule parts("{\"bucket\":\"" + bucket_ +
                    "\",\"method\":\"PUT\",\"query\":\"partNumber=\",\"throttle_bps\":3000000}");
    FaultRule slow("{\"bucket\":\"" + bucket_ + "\",\"method\":\"PUT\",\"throttle_bps\":3000000}");
    const std::vector<std::string> args{"cp", "-r",          "--part-size", kPartSize, "--connections",
                                        "2",  Local("tree"), Remote("k/")};
    const auto [kills, last] = RunWithKills(args, 3, 7);
    ASSERT_EQ(last.status, 0) << last.err << last.out;
    ExpectTreeOnService(files, "k/");
    // 3 parts; each kill can lose at most the 2 parts its connections were sending.
    EXPECT_LE(parts.Applied(), 3 + 2 * kills) << kills << " kills";
    EXPECT_GE(parts.Applied(), 3);
}

TEST_F(CliTransferTest, KilledDownloadRunAgainEndsWithEveryByte)
{
    const auto files = MakeTree(Local("tree"), 4);
    ASSERT_EQ(Zym({"cp", "-r", "--part-size", kPartSize, Local("tree"), Remote("d/")}).status, 0);
    FaultRule slow("{\"bucket\":\"" + bucket_ +
                   "\",\"method\":\"GET\",\"key\":\"d/\",\"throttle_bps\":3000000}");
    const auto [kills, last] = RunWithKills({"cp", "-r", Remote("d/"), Local("down")}, 3, 11);
    ASSERT_EQ(last.status, 0) << last.err << last.out;
    EXPECT_GE(kills, 1);
    ExpectTreeOnDisk(files, Local("down"));
}

TEST_F(CliTransferTest, CtrlCStopsAndResumeContinues)
{
    const auto files = MakeTree(Local("tree"), 5);
    ASSERT_EQ(Zym({"cp", "-r", "--part-size", kPartSize, Local("tree"), Remote("c/")}).status, 0);
    FaultRule slow("{\"bucket\":\"" + bucket_ +
                   "\",\"method\":\"GET\",\"key\":\"big.bin\",\"throttle_bps\":2000000}");
    ZymProcess p(home_, Env());
    p.Start({"cp", "-r", "--json", Remote("c/"), Local("down")});
    // Stop once the big download has saved some progress (its progress file is there).
    for (int i = 0; i < 300 && !fs::exists(Local("down/big.bin.zymdownload.tmp")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    p.Signal(SIGINT);
    const ZymResult stopped = p.Wait();
    ASSERT_EQ(stopped.status, 130) << stopped.out << stopped.err;

    // The big download is left with part of its bytes stored, and `status` says so.
    const ZymResult status = Zym({"status", "--json"});
    ASSERT_EQ(status.status, 0) << status.err;
    bool partial = false;
    for (const auto& line : JsonLines(status.out)) {
        if (Member(line.get(), "key") == "c/big.bin") {
            EXPECT_EQ(Member(line.get(), "status"), "waiting");
            partial = std::stoll(Member(line.get(), "bytes")) > 0;
        }
    }
    EXPECT_TRUE(partial) << status.out;
    EXPECT_TRUE(fs::exists(Local("down/big.bin.zymdownload.tmp")));

    const ZymResult resumed = Zym({"resume"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    ExpectTreeOnDisk(files, Local("down"));
    EXPECT_NE(Zym({"status"}).out.find("nothing to resume"), std::string::npos);
}
