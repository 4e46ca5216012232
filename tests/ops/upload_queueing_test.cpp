// Queueing uploads from real folders into a real transfer database.
#include "ops/queue_tasks.h"
#include "platform/digest.h"
#include "platform/thread_start.h"
#include "queue_test_support.h"
#include "transfer/upload_queueing.h"

#include <algorithm>
#include <sys/stat.h>

using namespace zym;
using namespace zymtest;

namespace {

class UploadQueueing : public testing::Test
{
protected:
    // The database file sits inside the scratch folder, so each test starts from an empty queue; a
    // failed open stops the test before any queueing runs.
    void SetUp() override { ASSERT_TRUE(db.Open(scratch.Path("db/transdb.db"), true)); }

    // The default limit of one million rows is far above anything these tests create, so only the
    // limit test ever reaches it; the quoted message lets that test check how the reply escapes
    // quotes.
    std::string Queue(const std::vector<UploadItem>& items, std::int64_t limit = 1'000'000)
    {
        UploadQueueLimits limits{limit, "too \"many\" files"};
        // Every call queues under the same host and bucket, so the path hashes checked below are
        // always built from "bkt".
        return AddUploads(db, bracket, "l1.zym.localhost", "bkt", items, limits);
    }
    // Ordered by id, which is the order the rows were added, so tests can check that a folder's
    // row comes before its entries.
    std::vector<std::string> Keys() { return Column(db, "select object from Upload order by id"); }

    // Members are destroyed in reverse order, so the database goes before the scratch folder that
    // holds its file.
    ScratchFolder scratch;
    CTransDatabase db;
    RecordingBracket bracket;
};

TEST_F(UploadQueueing, FolderTreeGivesOneRowPerEntryWithTheWalkedKeys)
{
    // Spaces, "+", "%", quotes, non-ASCII letters and a leading dot must all come through
    // unchanged as keys, and the dot file is queued like any other.
    const std::string names[] = {"a b.txt",       "plus+sign.txt", "100%.txt",
                                 "quote\"s'.txt", "日本語.txt",    ".hidden"};
    for (const auto& n : names) {
        scratch.Write("src/tree/" + n, n);
    }
    scratch.Write("src/tree/sub/deeper/leaf.bin", "12345");
    // An empty folder still gets its own row, "docs/tree/empty/".
    scratch.Folder("src/tree/empty");
    scratch.Write("src/loose.txt", "abc");

    const std::string reply =
        Queue({{UploadKeyOf("docs/", scratch.Path("src/tree")), scratch.Path("src/tree")},
               {UploadKeyOf("docs/", scratch.Path("src/loose.txt")), scratch.Path("src/loose.txt")}});
    EXPECT_EQ(reply, "{\"error\":0,\"message\":\"\"}");
    // A single Begin/End pair covers the whole call, not one pair per item.
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.ends, 1);

    std::vector<std::string> keys = Keys();
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), "docs/tree/"); // the folder itself comes first
    EXPECT_EQ(keys.back(), "docs/loose.txt");
    std::vector<std::string> expected = {
        "docs/tree/",       "docs/tree/sub/", "docs/tree/sub/deeper/", "docs/tree/sub/deeper/leaf.bin",
        "docs/tree/empty/", "docs/loose.txt"};
    for (const auto& n : names) {
        expected.push_back("docs/tree/" + n);
    }
    // Only the first and last rows and the parent-before-child order are fixed, so the full set is
    // compared sorted: 6 named files plus 6 other keys gives 12 rows.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    // A folder's entries follow the folder's own row.
    const auto pos = [&](const std::string& k) {
        // Yields keys.size() for a missing key, so a missing child fails the comparisons below
        // instead of passing by accident.
        return std::find(keys.begin(), keys.end(), k) - keys.begin();
    };
    EXPECT_LT(pos("docs/tree/sub/"), pos("docs/tree/sub/deeper/"));
    EXPECT_LT(pos("docs/tree/sub/deeper/"), pos("docs/tree/sub/deeper/leaf.bin"));

    SQLiteRecordSet rs;
    ASSERT_TRUE(db.FileConnection().Query(
        "select pathhash,fullpath,filesize,status,host,bucket,last from Upload where object=?",
        {std::string("docs/tree/sub/deeper/leaf.bin")}, rs));
    ASSERT_TRUE(rs.NextRow());
    // The path hash is the SHA-1 of bucket and key joined with no separator, "bkt" +
    // "docs/tree/sub/deeper/leaf.bin".
    EXPECT_EQ(rs.GetText(0), Sha1Hex("bktdocs/tree/sub/deeper/leaf.bin"));
    EXPECT_EQ(rs.GetText(1), scratch.Path("src/tree/sub/deeper/leaf.bin"));
    // 5 is the length of the "12345" written above.
    EXPECT_EQ(rs.GetInt64(2), 5);
    EXPECT_EQ(rs.GetInt(3), kStatusWaiting);
    EXPECT_EQ(rs.GetText(4), "l1.zym.localhost");
    EXPECT_EQ(rs.GetText(5), "bkt");
    struct stat st
    {
    };
    ::stat(scratch.Path("src/tree/sub/deeper/leaf.bin").c_str(), &st);
    // The "last" column holds the file's modification time in whole seconds.
    EXPECT_EQ(rs.GetInt64(6), st.st_mtim.tv_sec);
    // The mirror received the same rows.
    SQLiteRecordSet mirror;
    ASSERT_TRUE(db.Mirror().Query("select count(*) from Upload", mirror));
    ASSERT_TRUE(mirror.NextRow());
    // The mirror must hold as many Upload rows as the file connection, 12 here.
    EXPECT_EQ(mirror.GetInt64(0), static_cast<std::int64_t>(keys.size()));
}

TEST_F(UploadQueueing, KeyOfAPathFollowsThePrefixAsGiven)
{
    scratch.Write("x.txt");
    scratch.Folder("dir");
    // The prefix is joined as given: "docs" with no slash yields "docsx.txt", and a folder always
    // gets one trailing slash, whether or not its path ends with one.
    EXPECT_EQ(UploadKeyOf("docs", scratch.Path("x.txt")), "docsx.txt");
    EXPECT_EQ(UploadKeyOf("docs/", scratch.Path("dir")), "docs/dir/");
    EXPECT_EQ(UploadKeyOf("docs/", scratch.Path("dir/")), "docs/dir/");
    EXPECT_EQ(UploadKeyOf("", scratch.Path("missing.bin")), "missing.bin"); // a missing path counts as a file
}

TEST_F(UploadQueueing, LinksAreFollowedOncePerRealFolderAndFileLinksQueueTheFile)
{
    scratch.Write("t/real/a.txt", "aaaa");
    // t/real/loop points back at t, so a walk that followed it each time would never end; only one
    // folder row, "up/t/real/loop/", is expected and nothing below it.
    ASSERT_EQ(::symlink(scratch.Path("t").c_str(), scratch.Path("t/real/loop").c_str()), 0); // a cycle
    ASSERT_EQ(::symlink(scratch.Path("t/real/a.txt").c_str(), scratch.Path("t/link.txt").c_str()), 0);
    // A link to a missing target is still queued, as a plain file key without a slash.
    ASSERT_EQ(::symlink(scratch.Path("nowhere").c_str(), scratch.Path("t/broken").c_str()), 0);

    EXPECT_EQ(Queue({{"up/t/", scratch.Path("t")}}), "{\"error\":0,\"message\":\"\"}");
    std::vector<std::string> keys = Keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"up/t/", "up/t/broken", "up/t/link.txt", "up/t/real/",
                                              "up/t/real/a.txt", "up/t/real/loop/"}));
    SQLiteRecordSet rs;
    ASSERT_TRUE(db.FileConnection().Query("select filesize from Upload where object=?",
                                          {std::string("up/t/link.txt")}, rs));
    ASSERT_TRUE(rs.NextRow());
    // 4 is the size of the target's "aaaa", not of the link itself.
    EXPECT_EQ(rs.GetInt64(0), 4);
}

TEST_F(UploadQueueing, TheRowThatReachesTheLimitIsTheLastAndTheReplySaysSo)
{
    for (int i = 0; i < 5; ++i) {
        scratch.Write("many/f" + std::to_string(i));
    }
    // Two rows are there already; a limit of 5 takes three more: the folder and two files.
    scratch.Write("pre1");
    scratch.Write("pre2");
    // These two rows count toward the limit of the next call: 2 existing + "m/" + two of the five
    // files = 5, so "after" is never queued.
    Queue({{"p1", scratch.Path("pre1")}, {"p2", scratch.Path("pre2")}});
    const std::string reply = Queue({{"m/", scratch.Path("many")}, {"after", scratch.Path("pre1")}}, 5);
    // Code 1000000 marks the limit, and the quotes in the message arrive escaped inside the JSON.
    EXPECT_EQ(reply, "{\"error\":1000000,\"message\":\"too \\\"many\\\" files\"}");
    EXPECT_EQ(Keys().size(), 5u);
    // The bracket is closed even though queueing stopped early.
    EXPECT_EQ(bracket.open, 0);
    // Committed: a second connection sees the rows.
    CTransDatabase again;
    ASSERT_TRUE(again.Open(scratch.Path("db/transdb.db"), false));
    // A second connection counts 5, which shows the rows were committed and not left in an open
    // transaction; -1 makes a missing count fail visibly.
    EXPECT_EQ(again.CountAll().uploads.value_or(-1), 5);
}

} // namespace

namespace {

TEST(ParseAddFile, KeysFromPrefixAndDiskAndTheTaskReplies)
{
    ScratchFolder scratch;
    scratch.Write("in/x.txt");
    scratch.Folder("in/dir");
    const std::string argument =
        "{\"location\":\"l1\",\"bucket\":\"b\",\"prefix\":\"docs/\",\"files\":[{\"path\":\"" +
        scratch.Path("in/x.txt") + "\"},{\"path\":\"\"},{\"other\":1},{\"path\":\"" + scratch.Path("in/dir") +
        "\"}]}";
    // Of the four entries, the one with an empty path and the one with no path are dropped,
    // leaving 2 items; the host comes from the callback, "l1" + ".host".
    AddFileRequest request = ParseAddFile(argument, [](const std::string& l) { return l + ".host"; });
    EXPECT_EQ(request.host, "l1.host");
    EXPECT_EQ(request.bucket, "b");
    ASSERT_EQ(request.items.size(), 2u);
    EXPECT_EQ(request.items[0].object, "docs/x.txt");
    // "dir" exists on disk as a folder, so its key gains a trailing slash.
    EXPECT_EQ(request.items[1].object, "docs/dir/");
    EXPECT_TRUE(ParseAddFile("{broken", [](const std::string&) { return ""; }).items.empty());

    struct Answers : ReplyTarget
    {
        // Mutable because Deliver is const.
        mutable std::vector<std::string> texts;
        void Deliver(const std::string& text) const override { texts.push_back(text); }
    };
    auto answers = std::make_shared<Answers>();
    CTransDatabase db;
    ASSERT_TRUE(db.Open(scratch.Path("db/t.db"), true));
    RecordingBracket bracket;
    CAddObjectTask task(db, bracket, std::move(request), UploadQueueLimits{}, answers);
    task.Run();
    // The task answers exactly once, with the success reply.
    EXPECT_EQ(answers->texts, (std::vector<std::string>{"{\"error\":0,\"message\":\"\"}"}));
    EXPECT_EQ(db.CountAll().uploads.value_or(0), 2);
}

// A file queued again goes back to its start: the multipart upload its unfinished row had is
// reported to the manager (to be aborted, its part-info file removed) before the rows are
// committed. A running row keeps its upload, a row not queued again
// keeps its own, a finished row has none.
TEST_F(UploadQueueing, AFileQueuedAgainHandsItsUnfinishedUploadToTheManager)
{
    struct Case
    {
        const char* name;
        int status;
        bool queuedAgain;
        bool replaced;
    } cases[] = {
        {"stopped, queued again", kStatusStopped, true, true},
        {"failed, queued again", kStatusFailed, true, true},
        {"waiting, queued again", kStatusWaiting, true, true},
        {"running, queued again", kStatusRunning, true, false},
        {"stopped, not queued again", kStatusStopped, false, false},
    };
    std::vector<UploadItem> items;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // Keeps the word before the comma, so the two "stopped" cases differ only by their
        // "-again" or "-kept" suffix and still get distinct files.
        const std::string name = std::string(c.name).substr(0, std::string(c.name).find(','));
        const std::string relative = "src/" + name + (c.queuedAgain ? "-again" : "-kept") + ".bin";
        scratch.Write(relative);
        const std::string file = scratch.Path(relative);
        TransferRow row;
        row.object = "up/" + std::filesystem::path(file).filename().string();
        // Built the same way as the path hash checked earlier, so queueing the file again matches
        // this seeded row.
        row.key = Sha1Hex(std::string("bkt") + row.object);
        row.bucket = "bkt";
        row.fullpath = file;
        row.filesize = 1;
        row.status = c.status;
        row.uploadid = std::string("upload-of-") + c.name;
        ASSERT_TRUE(db.AddUpload(row));
        if (c.queuedAgain) {
            items.push_back({row.object, file});
        }
        // Only stopped, failed and waiting rows that are queued again hand over their upload ids;
        // running and not-requeued rows keep theirs.
        if (c.replaced) {
            expected.push_back(row.uploadid);
        }
    }
    EXPECT_EQ(Queue(items), "{\"error\":0,\"message\":\"\"}");
    std::vector<std::string> replaced;
    for (const TransferRow& row : bracket.replaced) {
        replaced.push_back(row.uploadid);
        EXPECT_EQ(row.bucket, "bkt");
    }
    std::sort(replaced.begin(), replaced.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(replaced, expected);
    // Reported inside the queueing (before its commit), where no task can have taken the rows.
    EXPECT_TRUE(bracket.replacedWhileOpen);
    // The queue no longer names the replaced uploads; the others keep theirs.
    for (const std::string& id : Column(db, "select uploadid from Upload where uploadid<>''")) {
        EXPECT_EQ(std::find(expected.begin(), expected.end(), id), expected.end()) << id;
    }
    // The two survivors are the running row and the stopped row that was not queued again.
    EXPECT_EQ(Column(db, "select uploadid from Upload where uploadid<>''").size(), 2u);
}

// A folder walk whose thread the system refuses queues nothing and says so (code 3), instead
// of ending the program.
TEST_F(UploadQueueing, ARefusedWalkThreadQueuesNothingAndSaysSo)
{
    scratch.Write("src/one.txt");
    const std::string file = scratch.Path("src/one.txt");
    // Refusal is switched on for this one call only and switched off right after, so the retry
    // below starts its thread normally.
    RefuseThreadStarts(1);
    const std::string reply = Queue({{"one.txt", file}});
    RefuseThreadStarts(0);
    // Even a plain file item fails with code 3, and the reply carries the system's text for a
    // temporarily unavailable resource.
    EXPECT_EQ(reply.rfind("{\"error\":3,\"message\":\"", 0), 0u) << reply;
    EXPECT_NE(reply.find(std::make_error_code(std::errc::resource_unavailable_try_again).message()),
              std::string::npos)
        << reply;
    EXPECT_TRUE(Keys().empty());
    EXPECT_EQ(bracket.open, 0);
    // Queueing the same file again succeeds, so the refused attempt left no rows and no open
    // bracket behind.
    EXPECT_EQ(Queue({{"one.txt", file}}), "{\"error\":0,\"message\":\"\"}");
}

} // namespace

TEST(LoadingCountScript, TheLaunchpadEvent)
{
    // The script calls zymClientCallback with the event name and a single-quoted JSON text holding
    // both counts.
    EXPECT_EQ(zym::LoadingCountScript(3, 10),
              "zymClientCallback('UpdateLoadingCount','{\"count\":3,\"downloadcount\":10}');");
}
