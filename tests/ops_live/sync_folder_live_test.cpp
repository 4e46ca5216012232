// syncFolder's task against the local service, a real queue file and real files: the preview
// answers the plan and changes nothing; carrying it out queues exactly the new and changed files,
// deletes exactly the local files gone from the bucket and names the objects gone from the folder
// for the page; a listing that fails part-way (which would look like an empty prefix) changes
// nothing at all.
#include "live_ops_support.h"
#include "ops/download_queueing.h"
#include "ops/sync_folder_task.h"
#include "queue_test_support.h"

#include <cjson/cJSON.h>
#include <mutex>
#include <optional>
#include <thread>

using namespace zym;
using namespace zymtest;

namespace {

// Keeps only the latest text the task delivers, so Sync parses the final reply; the lock means a
// Deliver and a Text call never overlap.
class LastReply : public ReplyTarget
{
public:
    void Deliver(const std::string& text) const override
    {
        std::lock_guard g(lock_);
        text_ = text;
    }
    std::string Text() const
    {
        std::lock_guard g(lock_);
        return text_;
    }

private:
    // Mutable because Deliver and Text are both const, yet Deliver must overwrite text_ while
    // holding this lock.
    mutable std::mutex lock_;
    mutable std::string text_;
};

class SyncFolderLive : public LiveBucketTest
{
protected:
    // The bucket is filled once for all tests in the suite: same.txt matches its local file,
    // edit.txt differs only in content, only-remote.txt exists only in the bucket, and e/other.txt
    // lies outside the d/ prefix, so no plan may include it.
    static void SetUpTestSuite()
    {
        CreateSuiteBucket("syncpage");
        Put("d/same.txt", "same");
        Put("d/edit.txt", "ABCDEF"); // the local one has the same size, other bytes
        Put("d/only-remote.txt", "remote");
        Put("e/other.txt", "beside the prefix");
    }
    // Each test gets a new fixture, so its own database and local folder; with the bucket this
    // gives one new, one changed, one gone and one same file in either direction (new is
    // only-remote.txt on download and sub/only-local.txt on upload).
    void SetUp() override
    {
        ASSERT_TRUE(db.Open(scratch.Path("db/transdb.db"), true));
        scratch.Write("local/same.txt", "same");
        scratch.Write("local/edit.txt", "abcdef");
        scratch.Write("local/sub/only-local.txt", "local");
    }

    // The task's reply as JSON.
    JsonPtr Sync(const std::string& direction, bool remove, bool run)
    {
        // Location is always empty and prefix always d/, so only direction, delete and run change
        // between calls; run 0 asks for a preview.
        const std::string argument =
            "{\"location\":\"\",\"bucket\":\"" + bucket_ + "\",\"prefix\":\"d/\",\"folder\":\"" +
            scratch.Path("local") + "\",\"direction\":\"" + direction +
            "\",\"delete\":" + (remove ? "1" : "0") + ",\"run\":" + (run ? "1" : "0") + "}";
        // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        auto request = ParseSyncFolder(argument);
        EXPECT_TRUE(request) << argument;
        // A new LastReply for each call, so a reply never carries over from an earlier Sync.
        auto reply = std::make_shared<LastReply>();
        // db, adding, stop and previews are shared by every Sync in one test, so a later call sees
        // what an earlier one queued or registered.
        CSyncFolderTask task(SyncFolderQueue{db, adding, stop, nullptr}, LiveServices(), *request,
                             scratch.Path("md5cache.db"), previews, reply);
        task.Run();
        // A reply that is empty or not JSON parses to null, and the EXPECT prints the raw text.
        JsonPtr json(cJSON_Parse(reply->Text().c_str()), &cJSON_Delete);
        EXPECT_TRUE(json) << reply->Text();
        return json;
    }
    // Reads json[a], or json[a][b] when b is given, truncated to an integer; cJSON returns null
    // for a null object, so a missing member at either level or a non-number gives -1, which can
    // never pass for an expected 0.
    static std::int64_t Number(const cJSON* json, const char* a, const char* b = nullptr)
    {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(json, a);
        if (b != nullptr) {
            item = cJSON_GetObjectItemCaseSensitive(item, b);
        }
        return cJSON_IsNumber(item) ? static_cast<std::int64_t>(item->valuedouble) : -1;
    }
    // Returns the column of every row sorted by it, so the expected vectors need not follow
    // insertion order.
    std::vector<std::string> Rows(const char* table, const char* column)
    {
        SQLiteRecordSet rs;
        std::vector<std::string> rows;
        EXPECT_TRUE(db.FileConnection().Query(
            std::string("select ") + column + " from " + table + " order by 1", rs));
        while (rs.NextRow()) {
            rows.push_back(rs.GetText(0));
        }
        return rows;
    }

    ScratchFolder scratch;
    CTransDatabase db;
    // Its begins and open counters are checked after a Sync: begins stays 0 when a preview queues
    // nothing, and open is back at 0 once a run has replied.
    RecordingBracket adding;
    StopLoadFlags stop;
    // Given to each task so StopAll reaches the preview that task is running; StopAll returns how
    // many it stopped.
    std::shared_ptr<SyncPreviewStops> previews = std::make_shared<SyncPreviewStops>();
};

} // namespace

// Both previews use delete true and run false, so the plan counts the gone file yet nothing is
// queued or removed; edit.txt and its local copy are both 6 bytes, so only their content tells
// them apart.
TEST_F(SyncFolderLive, PreviewAnswersThePlanAndChangesNothing)
{
    for (const char* direction : {"upload", "download"}) {
        const JsonPtr plan = Sync(direction, true, false);
        ASSERT_TRUE(plan);
        EXPECT_EQ(Number(plan.get(), "error"), 0);
        const cJSON* p = cJSON_GetObjectItemCaseSensitive(plan.get(), "plan");
        EXPECT_EQ(Number(p, "new", "count"), 1) << direction;
        EXPECT_EQ(Number(p, "changed", "count"), 1) << direction;
        EXPECT_EQ(Number(p, "delete", "count"), 1) << direction;
        EXPECT_EQ(Number(p, "same", "count"), 1) << direction;
        // The first element of changed.first, which here can only be edit.txt.
        const cJSON* changed = cJSON_GetArrayItem(
            cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(p, "changed"), "first"), 0);
        EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(changed, "reason")->valuestring, "content");
    }
    // After both previews, neither queue table has a row and nothing was begun.
    EXPECT_TRUE(Rows("Upload", "fullpath").empty());
    EXPECT_TRUE(Rows("Download", "fullpath").empty());
    EXPECT_EQ(adding.begins, 0);
    EXPECT_TRUE(std::filesystem::exists(scratch.Path("local/sub/only-local.txt")));
    EXPECT_EQ(Read(bucket_, "d/only-remote.txt"), "remote");
}

TEST_F(SyncFolderLive, DownloadQueuesTheNewAndChangedAndDeletesOnlyTheGoneLocalFile)
{
    // Queued 2 are edit.txt and only-remote.txt; deleted 1 is sub/only-local.txt; same.txt is left
    // alone.
    const JsonPtr done = Sync("download", true, true);
    ASSERT_TRUE(done);
    EXPECT_EQ(Number(done.get(), "error"), 0);
    EXPECT_EQ(Number(done.get(), "queued"), 2);
    EXPECT_EQ(Number(done.get(), "deleted"), 1);
    const std::string local = scratch.Path("local");
    // The d/ prefix is dropped and each name is joined under the local folder with "/".
    EXPECT_EQ(Rows("Download", "fullpath"),
              (std::vector<std::string>{local + "/edit.txt", local + "/only-remote.txt"}));
    EXPECT_FALSE(std::filesystem::exists(local + "/sub/only-local.txt"));
    EXPECT_TRUE(std::filesystem::exists(local + "/same.txt"));
    EXPECT_EQ(adding.open, 0);
}

TEST_F(SyncFolderLive, UploadQueuesTheNewAndChangedAndNamesTheGoneObjectsForThePage)
{
    // Each object name is the prefix plus the local relative path, so sub/only-local.txt becomes
    // d/sub/only-local.txt.
    const JsonPtr done = Sync("upload", true, true);
    ASSERT_TRUE(done);
    EXPECT_EQ(Number(done.get(), "queued"), 2);
    EXPECT_EQ(Rows("Upload", "object"), (std::vector<std::string>{"d/edit.txt", "d/sub/only-local.txt"}));
    const cJSON* gone = cJSON_GetObjectItemCaseSensitive(done.get(), "delete");
    ASSERT_EQ(cJSON_GetArraySize(gone), 1);
    EXPECT_STREQ(cJSON_GetArrayItem(gone, 0)->valuestring, "d/only-remote.txt");
    // The page deletes it; the task itself left the object alone.
    EXPECT_EQ(Read(bucket_, "d/only-remote.txt"), "remote");
}

TEST_F(SyncFolderLive, AFailedListingChangesNothing)
{
    // While fail lives, every GET with a prefix query, which is the listing, answers 500.
    FaultRule fail("{\"bucket\":\"" + bucket_ + "\",\"method\":\"GET\",\"query\":\"prefix\",\"status\":500}");
    const JsonPtr done = Sync("download", true, true);
    ASSERT_TRUE(done);
    // With delete true, a failed listing must not count every local file as gone, so nothing is
    // queued or deleted.
    EXPECT_EQ(Number(done.get(), "error"), 10);
    EXPECT_TRUE(Rows("Download", "fullpath").empty());
    EXPECT_TRUE(std::filesystem::exists(scratch.Path("local/sub/only-local.txt")));
    EXPECT_TRUE(std::filesystem::exists(scratch.Path("local/edit.txt")));
    // A nonzero count shows the listing really met the fault.
    EXPECT_NE(fail.Applied(), 0);
}

// A page that leaves a preview stops it: the listing held for a minute is dropped, the reply says
// it stopped (held to its end, it would answer a plan), and a stop reaches only the previews then
// running.
TEST_F(SyncFolderLive, ALeftPreviewStopsItsListingAndALaterOneRuns)
{
    EXPECT_TRUE(IsSyncStopRequest("{\"stop\":1}"));
    EXPECT_FALSE(IsSyncStopRequest("{\"stop\":0}"));
    EXPECT_EQ(previews->StopAll(), 0u);
    // Held in an optional so it can be dropped before the second preview; while it lives, the
    // listing waits 60 s.
    std::optional<FaultRule> held(std::in_place,
                                  "{\"bucket\":\"" + bucket_ +
                                      "\",\"method\":\"GET\",\"query\":\"prefix\",\"delay_ms\":60000}");
    // Polls every 20 ms; StopAll returns 0 until the preview is running, so the loop ends at the
    // first stop that reaches it.
    std::thread stopper([this] {
        // Stops once the preview is waiting on its listing.
        while (previews->StopAll() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Delete false and run false: a preview, which returns after the stop and long before the 60 s
    // delay.
    const JsonPtr left = Sync("upload", false, false);
    stopper.join();
    ASSERT_TRUE(left);
    EXPECT_NE(Number(left.get(), "error"), 0);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(left.get(), "plan"), nullptr);
    // Dropping the delay lets the second preview's listing answer at once.
    held.reset();
    const JsonPtr later = Sync("upload", false, false);
    ASSERT_TRUE(later);
    EXPECT_EQ(Number(later.get(), "error"), 0);
    EXPECT_EQ(previews->StopAll(), 0u) << "a finished preview leaves no stop behind";
}

// The refused arguments are: not JSON, no bucket, a relative folder, an unknown direction, and a
// prefix without a trailing slash; location may be left out.
TEST(SyncFolderArguments, WhatIsRefused)
{
    const std::string ok = R"("bucket":"b","folder":"/tmp/x","direction":"upload")";
    EXPECT_TRUE(ParseSyncFolder("{" + ok + "}"));
    for (const std::string& bad :
         {std::string("not json"), std::string(R"({"folder":"/tmp","direction":"upload"})"),
          std::string(R"({"bucket":"b","folder":"rel","direction":"upload"})"),
          std::string(R"({"bucket":"b","folder":"/tmp","direction":"sideways"})"),
          std::string(R"({"bucket":"b","folder":"/tmp","prefix":"a","direction":"upload"})")}) {
        EXPECT_FALSE(ParseSyncFolder(bad)) << bad;
    }
    const auto r = ParseSyncFolder(
        R"({"bucket":"b","folder":"/tmp/x/","prefix":"a/","direction":"download","delete":1})");
    ASSERT_TRUE(r);
    // The trailing slash of the folder is trimmed, delete 1 sets deleteGone, and a missing run
    // means false.
    EXPECT_EQ(r->folder, "/tmp/x");
    EXPECT_EQ(r->direction, SyncDirection::Download);
    EXPECT_TRUE(r->deleteGone);
    EXPECT_FALSE(r->run);
}
