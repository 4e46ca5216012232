// The row statements of the transfer queue on a real file.
#include "trans_fixture.h"

#include <functional>
#include <future>
#include <thread>

namespace zym {
namespace {

using testing::DownloadRow;
using testing::StoredRows;
using testing::UploadRow;

// Each test starts with a fresh transdb.db opened with repair allowed. Downloads and Uploads list
// every row, since a count of -1 means no limit, as the paging test shows.
class TransRowsTest : public testing::StoreScratch
{
protected:
    void SetUp() override
    {
        StoreScratch::SetUp();
        ASSERT_TRUE(db_.Open(Path("transdb.db"), true));
    }
    std::vector<TransferRow> Downloads()
    {
        std::vector<TransferRow> rows;
        EXPECT_TRUE(db_.ListDownloads(-1, 0, rows));
        return rows;
    }
    std::vector<TransferRow> Uploads()
    {
        std::vector<TransferRow> rows;
        EXPECT_TRUE(db_.ListUploads(-1, 0, rows));
        return rows;
    }
    CTransDatabase db_;
};

TEST_F(TransRowsTest, RequeuedDownloadKeepsItsIdAndACaseVariantIsAnotherFile)
{
    // The last two arguments are the size and the offset. 500 and 20 here are replaced by the
    // requeue further down.
    ASSERT_TRUE(db_.AddDownload(DownloadRow("/Home/Data/File.bin", kStatusWaiting, 500, 20)));
    ASSERT_TRUE(db_.AddDownload(DownloadRow("/home/other")));
    // The mark and the fail find the row by a path that differs only in letter case from the one
    // it was queued under.
    ASSERT_TRUE(db_.MarkDownloadRunning("/HOME/data/file.BIN", 1700000000));
    ASSERT_TRUE(db_.FailDownload("/home/data/file.bin", 7, "timeout"));

    // A path that differs only in case names another local file: it must not take the row over
    // (its bytes would land in File.bin).
    TransferRow variant = DownloadRow("/HOME/DATA/FILE.BIN", kStatusWaiting, 900, 55);
    variant.key = "variant-etag";
    // Queueing a case variant is refused, while looking it up still returns the original row
    // unchanged.
    EXPECT_FALSE(db_.AddDownload(variant));
    EXPECT_EQ(db_.QueuedDownload("/HOME/DATA/FILE.BIN")->fullpath, "/Home/Data/File.bin");
    EXPECT_EQ(Downloads()[0].key, "etag-/Home/Data/File.bin");

    TransferRow again = DownloadRow("/Home/Data/File.bin", kStatusWaiting, 900, 55);
    again.key = "new-etag";
    again.object = "new/object";
    // The exact same path requeues the row in place: same id, new key, object and size.
    ASSERT_TRUE(db_.AddDownload(again));
    const std::vector<TransferRow> rows = Downloads();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fullpath, "/Home/Data/File.bin"); // the row keeps its place and path
    EXPECT_EQ(rows[0].key, "new-etag");
    EXPECT_EQ(rows[0].object, "new/object");
    EXPECT_EQ(rows[0].filesize, 900);
    // The requeue starts the offset at 0 rather than taking the row's 55. It also clears both
    // error fields and the fail's status, and in the file actlast reads 0.
    EXPECT_EQ(rows[0].offset, 0);
    EXPECT_EQ(rows[0].status, kStatusWaiting);
    EXPECT_EQ(rows[0].errornum, 0);
    EXPECT_EQ(rows[0].errormsg, "");
    EXPECT_EQ(StoredRows(db_.FileConnection(), "Download")[0].actlast, 0);
    // Every statement in this test must leave the file and the mirror alike.
    EXPECT_EQ(StoredRows(db_.FileConnection(), "Download"), StoredRows(db_.Mirror(), "Download"));
}

// Which rows a per-item start, a per-item stop and a requeue change, by the row's status: a
// start or requeue never touches a running row (it would get a second task), a stop never
// overwrites a finish, a start leaves waiting and finished rows as they are.
struct StatusCase
{
    // The status each row is queued with before an action.
    int before;
    // Expected status after StartDownload and StartUpload.
    int afterStart;
    // Expected status after StopDownload and StopUpload.
    int afterStop;
    // Expected status after the same path and object are queued again as waiting.
    int afterRequeue;
};

TEST_F(TransRowsTest, ListStatementsLeaveRunningAndFinishedRowsAlone)
{
    // Reading the table: a stop turns every status into stopped except finished. A requeue turns
    // every status into waiting except running.
    const StatusCase cases[] = {
        {kStatusRunning, kStatusRunning, kStatusStopped, kStatusRunning},
        {kStatusWaiting, kStatusWaiting, kStatusStopped, kStatusWaiting},
        {kStatusStopped, kStatusWaiting, kStatusStopped, kStatusWaiting},
        {kStatusFinished, kStatusFinished, kStatusFinished, kStatusWaiting},
        {kStatusFailed, kStatusWaiting, kStatusStopped, kStatusWaiting},
    };
    int n = 0;
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.before);
        // Each case has its own path and object, so no case reads another's row.
        const std::string path = "/s/" + std::to_string(n);
        const std::string object = "o" + std::to_string(n++);
        struct Step
        {
            std::function<void()> act;
            int expected;
        };
        // reset deletes the row from both connections and queues it anew, so each of the three
        // actions starts from c.before.
        const auto reset = [&] {
            ASSERT_TRUE(db_.ExecBoth("delete from Download where fullpath=?;", {path}));
            ASSERT_TRUE(db_.ExecBoth("delete from Upload where object=?;", {object}));
            ASSERT_TRUE(db_.AddDownload(DownloadRow(path, c.before)));
            ASSERT_TRUE(db_.AddUpload(UploadRow("b", object, c.before)));
        };
        // statuses returns the download's status and the upload's status. A missing upload gives
        // -1, which matches no expected status.
        const auto statuses = [&] {
            return std::pair(db_.QueuedDownload(path)->status, [&] {
                for (const TransferRow& r : Uploads()) {
                    if (r.object == object) {
                        return r.status;
                    }
                }
                return -1;
            }());
        };
        reset();
        db_.StartDownload(path);
        db_.StartUpload("b", object);
        EXPECT_EQ(statuses(), std::pair(c.afterStart, c.afterStart)) << "start";
        reset();
        db_.StopDownload(path);
        db_.StopUpload("b", object);
        EXPECT_EQ(statuses(), std::pair(c.afterStop, c.afterStop)) << "stop";
        reset();
        // A requeue is an AddDownload or AddUpload of a row already queued, here with waiting
        // status.
        db_.AddDownload(DownloadRow(path, kStatusWaiting));
        db_.AddUpload(UploadRow("b", object, kStatusWaiting));
        EXPECT_EQ(statuses(), std::pair(c.afterRequeue, c.afterRequeue)) << "requeue";
    }
    EXPECT_EQ(StoredRows(db_.FileConnection(), "Download"), StoredRows(db_.Mirror(), "Download"));
    EXPECT_EQ(StoredRows(db_.FileConnection(), "Upload"), StoredRows(db_.Mirror(), "Upload"));
}

TEST_F(TransRowsTest, ASuccessClearsTheErrorOfAnEarlierAttempt)
{
    ASSERT_TRUE(db_.AddDownload(DownloadRow("/e/d", kStatusRunning)));
    ASSERT_TRUE(db_.AddUpload(UploadRow("b", "e", kStatusRunning)));
    ASSERT_TRUE(db_.FailDownload("/e/d", 28, "No space left on device"));
    ASSERT_TRUE(db_.FailUpload(UploadRow("b", "e").key, 9, "the service could not be reached"));
    // A finish after a failure must clear the error number and text, not just the status.
    ASSERT_TRUE(db_.FinishDownload("/e/d", 100));
    ASSERT_TRUE(db_.FinishUpload(UploadRow("b", "e").key, 100));
    for (const TransferRow& r : {Downloads()[0], Uploads()[0]}) {
        EXPECT_EQ(r.status, kStatusFinished);
        EXPECT_EQ(r.errornum, 0);
        EXPECT_EQ(r.errormsg, "");
    }
}

// A transaction of one thread (a queueing) overlapped by another's (a list operation): the
// second waits, so neither ends the other half-way and both connections leave their
// transactions; every row of both is stored.
TEST_F(TransRowsTest, OverlappingTransactionsRunOneAfterTheOther)
{
    ASSERT_TRUE(db_.AddDownload(DownloadRow("/t/stopped", kStatusStopped)));
    // The queueing thread opens a transaction and writes "/t/a" inside it.
    ASSERT_TRUE(db_.BeginTransaction());
    ASSERT_TRUE(db_.AddDownload(DownloadRow("/t/a")));
    std::promise<void> listDone;
    std::thread list([&] {
        // The list thread's begin must wait for the open transaction rather than join or end it.
        db_.BeginTransaction();
        db_.StartDownload("/t/stopped");
        db_.CommitTransaction();
        listDone.set_value();
    });
    // Bounded: the list operation may only finish once the queueing has committed.
    listDone.get_future().wait_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(db_.AddDownload(DownloadRow("/t/b")));
    // Rolled back here: the queueing's rows must stand or fall together, and whatever the other
    // thread's commit did must not have cut the transaction in two.
    EXPECT_TRUE(db_.FileConnection().Exec("rollback transaction;"));
    EXPECT_TRUE(db_.Mirror().Exec("rollback transaction;"));
    // CommitTransaction still runs after the raw rollback so the wrapper leaves its transaction;
    // the waiting list operation goes on from here.
    db_.CommitTransaction();
    list.join();
    EXPECT_FALSE(db_.InTransaction());
    EXPECT_FALSE(db_.QueuedDownload("/t/a"));
    EXPECT_FALSE(db_.QueuedDownload("/t/b"));
    // The list operation ran after the rollback, so its change to the stopped row stands.
    EXPECT_EQ(db_.QueuedDownload("/t/stopped")->status, kStatusWaiting);
    EXPECT_EQ(StoredRows(db_.FileConnection(), "Download"), StoredRows(db_.Mirror(), "Download"));
}

TEST_F(TransRowsTest, RequeuedUploadKeepsIdAndTakesNewUploadId)
{
    TransferRow first = UploadRow("bucket", "dir/a.txt");
    first.uploadid = "";
    ASSERT_TRUE(db_.AddUpload(first));
    ASSERT_TRUE(db_.AddUpload(UploadRow("bucket", "dir/b.txt")));
    // The saved upload id, the offset of 60 and the failure below all belong to the first attempt.
    // The requeue must replace or clear each of them.
    ASSERT_TRUE(db_.SaveUploadId(first.key, "UPLOAD-1"));
    ASSERT_TRUE(db_.SaveUploadOffset(first.key, 60));
    ASSERT_TRUE(db_.FailUpload(first.key, 3, "it's gone"));
    EXPECT_EQ(Uploads()[0].errormsg, "it's gone");

    TransferRow again = UploadRow("bucket", "dir/a.txt", kStatusWaiting, 300);
    again.uploadid = "UPLOAD-2";
    ASSERT_TRUE(db_.AddUpload(again));
    const std::vector<TransferRow> rows = Uploads();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, first.key);
    // The new upload id replaces "UPLOAD-1". The size becomes 300, the offset 60 drops to 0 and
    // both error fields are cleared, while the row keeps its first id and key.
    EXPECT_EQ(rows[0].uploadid, "UPLOAD-2");
    EXPECT_EQ(rows[0].filesize, 300);
    EXPECT_EQ(rows[0].offset, 0);
    EXPECT_EQ(rows[0].errornum, 0);
    EXPECT_EQ(rows[0].errormsg, "");
    EXPECT_EQ(rows[0].last, 1700000000);
}

TEST_F(TransRowsTest, FinishedUploadHoldsItsSizeUntilQueuedAgain)
{
    const TransferRow whole = UploadRow("b", "whole", kStatusRunning, 5000);
    const TransferRow resumed = UploadRow("b", "resumed", kStatusRunning, 5000);
    ASSERT_TRUE(db_.AddUpload(whole));
    ASSERT_TRUE(db_.AddUpload(resumed));
    ASSERT_TRUE(db_.SaveUploadOffset(whole.key, 1000));
    ASSERT_TRUE(db_.SaveUploadOffset(resumed.key, 3000));
    ASSERT_TRUE(db_.SaveUploadId(whole.key, "DONE-ID"));
    ASSERT_TRUE(db_.SaveUploadId(resumed.key, "OPEN-ID"));
    // A finish of 5000 sets the offset to the full size and clears the upload id. A stop keeps
    // both, so the upload can resume from 3000.
    ASSERT_TRUE(db_.FinishUpload(whole.key, 5000));
    ASSERT_TRUE(db_.StopUpload("b", "resumed"));
    std::vector<TransferRow> rows = Uploads();
    EXPECT_EQ(rows[0].status, kStatusFinished);
    EXPECT_EQ(rows[0].offset, 5000);
    EXPECT_EQ(rows[0].uploadid, "");
    EXPECT_EQ(rows[1].offset, 3000);
    EXPECT_EQ(rows[1].uploadid, "OPEN-ID");

    // A start leaves a finished row as it is (queueing the file again sends it anew); a stopped
    // one goes on from its parts.
    ASSERT_TRUE(db_.StartUpload("b", "whole"));
    ASSERT_TRUE(db_.StartUpload("b", "resumed"));
    rows = Uploads();
    EXPECT_EQ(rows[0].status, kStatusFinished);
    EXPECT_EQ(rows[0].offset, 5000);
    EXPECT_EQ(rows[1].status, kStatusWaiting);
    EXPECT_EQ(rows[1].offset, 3000);
    // whole was built as running, so queueing it again stores it as running, with the offset back
    // at 0.
    ASSERT_TRUE(db_.AddUpload(whole));
    rows = Uploads();
    EXPECT_EQ(rows[0].status, kStatusRunning) << "queued again, as the row said";
    EXPECT_EQ(rows[0].offset, 0);
    EXPECT_EQ(StoredRows(db_.FileConnection(), "Upload"), StoredRows(db_.Mirror(), "Upload"));
}

TEST_F(TransRowsTest, OffsetAboveSizeReadsAsSize)
{
    // The offset 250 exceeds the size 100; the under-size row reads its 40 unchanged.
    ASSERT_TRUE(db_.AddDownload(DownloadRow("/d/over", kStatusWaiting, 100, 250)));
    ASSERT_TRUE(db_.AddDownload(DownloadRow("/d/under", kStatusWaiting, 100, 40)));
    ASSERT_TRUE(db_.AddUpload(UploadRow("b", "u", kStatusWaiting, 10)));
    // An offset of 11 saved over a size of 10 must also read back as 10.
    ASSERT_TRUE(db_.SaveUploadOffset(UploadRow("b", "u").key, 11));
    EXPECT_EQ(Downloads()[0].offset, 100);
    EXPECT_EQ(Downloads()[1].offset, 40);
    EXPECT_EQ(Uploads()[0].offset, 10);
    // NextDownload and NextUpload cap the offset in the same way as the lists.
    EXPECT_EQ(db_.NextDownload()->offset, 100);
    EXPECT_EQ(db_.NextUpload()->offset, 10);
}

TEST_F(TransRowsTest, PagingInIdOrderWithNegativeStartAndCount)
{
    for (int i = 0; i < 25; ++i) {
        // Statuses cycle 1 to 5 (1 + i % 5), so paging covers rows of every status in plain id
        // order.
        ASSERT_TRUE(db_.AddDownload(DownloadRow("/d/" + std::to_string(100 + i), 1 + i % 5)));
    }
    struct Case
    {
        int count, start;
        std::vector<int> expect; // numbers of the paths, in order
    };
    auto range = [](int from, int to) {
        std::vector<int> v;
        for (int i = from; i < to; ++i) {
            v.push_back(100 + i);
        }
        return v;
    };
    // A count of -1 or -5 lists everything from the start. A start of -3 acts as 0. A count of 0,
    // or a start of 25 with 25 rows, gives no rows.
    const Case cases[] = {
        {10, 0, range(0, 10)}, {10, 20, range(20, 25)},
        {-1, 0, range(0, 25)}, {-5, 23, range(23, 25)},
        {5, -3, range(0, 5)},  {0, 0, {}},
        {10, 25, {}},
    };
    for (const Case& c : cases) {
        std::vector<TransferRow> rows;
        ASSERT_TRUE(db_.ListDownloads(c.count, c.start, rows));
        std::vector<int> got;
        for (const TransferRow& r : rows) {
            // substr(3) drops "/d/", leaving the path's number.
            got.push_back(std::stoi(r.fullpath.substr(3)));
        }
        EXPECT_EQ(got, c.expect) << "count " << c.count << " start " << c.start;
    }
}

TEST_F(TransRowsTest, QuotesPercentAndUnderscoreAreLiteral)
{
    const std::string quoted = "/d/it's here";
    ASSERT_TRUE(db_.AddDownload(DownloadRow(quoted)));
    // Apostrophes in the path and in the error text must be stored and matched as they are.
    ASSERT_TRUE(db_.FailDownload(quoted, 5, "can't write"));
    EXPECT_EQ(Downloads()[0].errormsg, "can't write");
    ASSERT_TRUE(db_.DeleteDownload(quoted));
    EXPECT_TRUE(Downloads().empty());

    const std::string objects[] = {"a_b%", "a_b%/x", "a_b%c", "aXbY", "aXbY/z", "A_B%/upper", "a_b"};
    for (const std::string& o : objects) {
        TransferRow r = DownloadRow("/d/" + o);
        r.object = o;
        ASSERT_TRUE(db_.AddDownload(r));
    }
    TransferRow elsewhere = DownloadRow("/e/a_b%/x");
    elsewhere.object = "a_b%/x";
    elsewhere.bucket = "other";
    ASSERT_TRUE(db_.AddDownload(elsewhere));

    // Deleting under the prefix "a_b%" of bucket "bucket" removes "a_b%", "a_b%/x", "a_b%c" and
    // "A_B%/upper". It keeps "aXbY", which the wildcards would match, "a_b", which is shorter than
    // the prefix, and the row in bucket "other".
    ASSERT_TRUE(db_.DeleteDownloadsUnder("loc.zym.localhost", "bucket", "a_b%"));
    std::vector<std::string> left;
    for (const TransferRow& r : Downloads()) {
        left.push_back(r.bucket + ":" + r.object);
    }
    // The prefix match ignores letter case (as the column does) but not "%" or "_".
    EXPECT_EQ(left, (std::vector<std::string>{"bucket:aXbY", "bucket:aXbY/z", "bucket:a_b", "other:a_b%/x"}));
    EXPECT_EQ(StoredRows(db_.FileConnection(), "Download"), StoredRows(db_.Mirror(), "Download"));
}

TEST_F(TransRowsTest, PickOrderStartedRowsAndIdleChecks)
{
    EXPECT_TRUE(db_.IsDownloadIdle());
    EXPECT_TRUE(db_.IsUploadIdle());
    EXPECT_FALSE(db_.NextDownload().has_value());
    for (const char* p : {"/d/1", "/d/2", "/d/3"}) {
        ASSERT_TRUE(db_.AddDownload(DownloadRow(p)));
    }
    EXPECT_FALSE(db_.IsDownloadIdle());
    ASSERT_TRUE(db_.MarkDownloadRunning("/d/1", 1700000000));
    // The next pick skips the running "/d/1" and takes the lowest waiting id.
    EXPECT_EQ(db_.NextDownload()->fullpath, "/d/2");
    ASSERT_TRUE(db_.StopDownload("/d/1"));
    ASSERT_TRUE(db_.StartDownload("/d/1")); // waiting again, actlast 0: back to its place by id
    EXPECT_EQ(db_.NextDownload()->fullpath, "/d/1");
    ASSERT_TRUE(db_.MarkDownloadRunning("/d/1", 1700000000));
    ASSERT_TRUE(db_.MarkDownloadRunning("/d/2", 1700000001));
    ASSERT_TRUE(db_.FinishDownload("/d/2", 100));
    // Only "/d/1" counts as started: "/d/2" has finished and "/d/3" never ran.
    const std::vector<TransferRow> started = db_.StartedDownloads();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].fullpath, "/d/1");
    EXPECT_EQ(db_.CountFinished().downloads, 1);
    EXPECT_EQ(db_.CountFinished().uploads, 0);

    ASSERT_TRUE(db_.SetDownloadStatus("/d/3", kStatusStopped));
    ASSERT_TRUE(db_.StartAllDownloads()); // running and finished rows are left alone
    EXPECT_EQ(Downloads()[0].status, kStatusRunning);
    EXPECT_EQ(Downloads()[1].status, kStatusFinished);
    EXPECT_EQ(Downloads()[2].status, kStatusWaiting);
    ASSERT_TRUE(db_.StopAllDownloads());
    EXPECT_EQ(Downloads()[0].status, kStatusStopped);
    EXPECT_EQ(Downloads()[1].status, kStatusFinished);
    // Deleting finished rows removes "/d/2" alone, leaving 2 of the 3 rows.
    ASSERT_TRUE(db_.DeleteFinishedDownloads());
    EXPECT_EQ(db_.CountAll().downloads, 2);
    ASSERT_TRUE(db_.DeleteAllDownloads());
    EXPECT_TRUE(db_.IsDownloadIdle());
}

TEST_F(TransRowsTest, UploadStatementsByBucketAndObject)
{
    TransferRow a = UploadRow("bucket", "a");
    TransferRow b = UploadRow("bucket", "b");
    TransferRow c = UploadRow("gone", "c");
    for (const TransferRow* r : {&a, &b, &c}) {
        ASSERT_TRUE(db_.AddUpload(*r));
    }
    ASSERT_TRUE(db_.SaveUploadId(a.key, "ID-A"));
    ASSERT_TRUE(db_.SaveUploadId(b.key, "ID-B"));
    ASSERT_TRUE(db_.SetUploadStatus(b.key, kStatusFinished));
    // UploadsWithIdOf finds the row by bucket and object. UnfinishedUploadsWithId leaves out b
    // once b is finished.
    ASSERT_EQ(db_.UploadsWithIdOf("bucket", "a").size(), 1u);
    EXPECT_EQ(db_.UploadsWithIdOf("bucket", "a")[0].uploadid, "ID-A");
    ASSERT_EQ(db_.UnfinishedUploadsWithId().size(), 1u);
    EXPECT_EQ(db_.UnfinishedUploadsWithId()[0].key, a.key);

    ASSERT_TRUE(db_.StopUpload("bucket", "a"));
    // With a stopped and b finished, the next pick is c; a restarted a then comes first again by
    // id.
    EXPECT_EQ(db_.NextUpload()->key, c.key);
    ASSERT_TRUE(db_.StartUpload("bucket", "a"));
    EXPECT_EQ(db_.NextUpload()->key, a.key);
    ASSERT_TRUE(db_.StopAllUploads());
    EXPECT_FALSE(db_.NextUpload().has_value());
    ASSERT_TRUE(db_.StartAllUploads());
    EXPECT_EQ(Uploads()[1].status, kStatusFinished);
    ASSERT_TRUE(db_.FailUpload(a.key, 4, "x"));
    // Retrying failed uploads makes a waiting again and clears its error number.
    ASSERT_TRUE(db_.RetryFailedUploads());
    EXPECT_EQ(Uploads()[0].status, kStatusWaiting);
    EXPECT_EQ(Uploads()[0].errornum, 0);

    ASSERT_TRUE(db_.AddDownload(DownloadRow("/d/x")));
    // DeleteBucketRows removes both tables' rows of "bucket", including the download, whose bucket
    // is "bucket". Only c in "gone" is left.
    ASSERT_TRUE(db_.DeleteBucketRows("bucket"));
    EXPECT_EQ(db_.CountAll().uploads, 1);
    EXPECT_EQ(db_.CountAll().downloads, 0);
    ASSERT_TRUE(db_.DeleteUpload("gone", "c"));
    EXPECT_TRUE(db_.IsUploadIdle());
    EXPECT_EQ(StoredRows(db_.FileConnection(), "Upload"), StoredRows(db_.Mirror(), "Upload"));
}

TEST_F(TransRowsTest, RulesAreOnePerBucketIgnoringCase)
{
    EXPECT_FALSE(db_.GetRule("photos").has_value());
    // Fields in order: bucket, pattern, host, status, number.
    ASSERT_TRUE(db_.SaveRule({"Photos", "\\.jpg$", "http://cb.localhost/a", 1, 3}));
    ASSERT_TRUE(db_.SaveRule({"docs", "", "http://cb.localhost/d", 0, 1}));
    // "photos" matches "Photos" ignoring case, so this replaces that rule. The stored bucket keeps
    // its first spelling, and the number of rules stays 2.
    ASSERT_TRUE(db_.SaveRule({"photos", "it's", "http://cb.localhost/b", 0, 5}));
    const std::optional<CallbackRule> rule = db_.GetRule("PHOTOS");
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->bucket, "Photos");
    EXPECT_EQ(rule->regular, "it's");
    EXPECT_EQ(rule->host, "http://cb.localhost/b");
    EXPECT_EQ(rule->status, 0);
    EXPECT_EQ(rule->num, 5);
    EXPECT_EQ(db_.LoadRules().size(), 2u);

    CTransDatabase reopened;
    // A second connection to the same file must see the rules, so they are stored in the file.
    ASSERT_TRUE(reopened.Open(Path("transdb.db"), true));
    EXPECT_EQ(reopened.GetRule("docs")->host, "http://cb.localhost/d");
}

TEST_F(TransRowsTest, TransactionCommitsDespiteFalseCommitResult)
{
    ASSERT_TRUE(db_.BeginTransaction());
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(db_.AddUpload(UploadRow("b", std::to_string(i))));
    }
    // The commit reports false, yet a separate connection opened on the file afterwards sees all
    // 50 rows.
    EXPECT_FALSE(db_.CommitTransaction());
    SQLiteWrap other;
    ASSERT_TRUE(other.Open(Path("transdb.db"), false));
    EXPECT_EQ(StoredRows(other, "Upload").size(), 50u);
}

} // namespace
} // namespace zym

namespace zym {
namespace {

// Every column of every Upload row in id order, as text; without the id itself unless asked.
std::vector<std::vector<std::string>> UploadTable(SQLiteWrap& db, bool withId = false)
{
    // A failed query returns an empty table, which makes any comparison against a filled one fail.
    std::vector<std::vector<std::string>> rows;
    SQLiteRecordSet rs;
    if (db.Query(
            "select id,pathhash,host,bucket,object,fullpath,filesize,last,status,offset,actlast,uploadid,"
            "errornum,errormsg from Upload order by id;",
            rs)) {
        while (rs.NextRow()) {
            std::vector<std::string> row;
            // Column 0 is the id. Starting at 1 leaves it out, so that two databases whose ids
            // have gaps in different places still compare equal.
            for (int c = withId ? 0 : 1; c < 14; ++c) {
                row.push_back(rs.GetText(c));
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Queueing many rows at once stores exactly what queueing them one by one stores, in the file
// and in the mirror, in the same order: new rows, a row queued before (requeued in place, keeping
// its id and so its place), the same object twice in one call, and counts that fill whole
// statements and leave single rows over. (A requeued row uses up an id number: the ids may have
// gaps where one by one they would not, which changes no order.)
TEST_F(TransRowsTest, AddUploadsStoresWhatAddUploadStoresOneByOne)
{
    // A second database gets the same rows one AddUpload at a time, as the reference for the
    // batch.
    CTransDatabase single;
    ASSERT_TRUE(single.Open(Path("single.db"), true));
    for (CTransDatabase* db : {&db_, &single}) {
        // Both databases start with an older row "f7" that has an upload id, an offset and a
        // failure; the batches requeue it wherever i % 100 is 7.
        TransferRow old = UploadRow("b", "f7", kStatusRunning, 10);
        ASSERT_TRUE(db->AddUpload(old));
        ASSERT_TRUE(db->SaveUploadId(old.key, "OLD-ID"));
        ASSERT_TRUE(db->SaveUploadOffset(old.key, 5));
        ASSERT_TRUE(db->FailUpload(old.key, 3, "failed"));
    }
    // With 150 rows, i % 100 reuses objects f0 to f49, so the same object is queued twice in one
    // call.
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{150}}) {
        std::vector<TransferRow> rows;
        for (std::size_t i = 0; i < count; ++i) {
            TransferRow r = UploadRow("b", "f" + std::to_string(i % 100), kStatusWaiting,
                                      static_cast<std::int64_t>(count * 1000 + i));
            r.offset = static_cast<std::int64_t>(i);
            r.uploadid = i % 3 == 0 ? "ID-" + std::to_string(i) : "";
            rows.push_back(r);
        }
        ASSERT_TRUE(db_.AddUploads(rows)) << count;
        for (const TransferRow& r : rows) {
            ASSERT_TRUE(single.AddUpload(r));
        }
        EXPECT_EQ(UploadTable(db_.FileConnection()), UploadTable(single.FileConnection())) << count;
        EXPECT_EQ(UploadTable(db_.Mirror()), UploadTable(single.Mirror())) << count;
        EXPECT_EQ(UploadTable(db_.FileConnection(), true), UploadTable(db_.Mirror(), true)) << count;
        // The first id is 1: the row queued before any batch keeps its id through every requeue.
        EXPECT_EQ(UploadTable(db_.FileConnection(), true)[0][0], "1"); // the row queued first
    }
    // All calls together name only f0 to f99, so exactly 100 rows remain.
    EXPECT_EQ(UploadTable(db_.FileConnection()).size(), 100u);
}

} // namespace
} // namespace zym
