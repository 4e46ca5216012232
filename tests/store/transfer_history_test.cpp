// The history beside the queue: every finished transfer is recorded once with its end time, it
// outlives the queue's dropping of finished rows at the next open, pages newest first, clears,
// and a damaged history file starts empty without touching the queue.
#include "trans_fixture.h"

#include <ctime>
#include <fstream>

namespace zym {
namespace {

using testing::DownloadRow;
using testing::UploadRow;
using HistoryTest = testing::StoreScratch;

TEST_F(HistoryTest, FinishedRowsOutliveTheQueuesDroppingThemAtOpen)
{
    const std::int64_t began = std::time(nullptr);
    {
        CTransDatabase db;
        ASSERT_TRUE(db.Open(Path("acct/transdb.db"), true));
        ASSERT_TRUE(db.AddDownload(DownloadRow("/d/one", kStatusWaiting, 10)));
        ASSERT_TRUE(db.AddDownload(DownloadRow("/d/failed")));
        ASSERT_TRUE(db.AddUpload(UploadRow("b", "up.bin", kStatusWaiting, 30)));
        ASSERT_TRUE(db.FinishDownload("/d/one", 10));
        ASSERT_TRUE(db.FailDownload("/d/failed", 5, "gone"));
        ASSERT_TRUE(db.FinishUpload(UploadRow("b", "up.bin").key, 30));
        EXPECT_TRUE(db.IsFinishedDownload("/d/one"));
        EXPECT_FALSE(db.IsFinishedDownload("/D/ONE")); // the same case only
        EXPECT_FALSE(db.IsFinishedDownload("/d/failed"));
    }
    CTransDatabase db;
    ASSERT_TRUE(db.Open(Path("acct/transdb.db"), true));
    EXPECT_EQ(db.DroppedFinished().downloadPaths, std::vector<std::string>{"/d/one"});
    ASSERT_EQ(db.History().Count(), 2);
    const auto entries = db.History().List(0, -1);
    ASSERT_EQ(entries.size(), 2u);
    // Newest first: the upload finished last.
    EXPECT_EQ(entries[0].kind, HistoryKind::Upload);
    EXPECT_EQ(entries[0].object, "up.bin");
    EXPECT_EQ(entries[0].fullpath, "/data/up.bin");
    EXPECT_EQ(entries[0].filesize, 30);
    EXPECT_EQ(entries[1].kind, HistoryKind::Download);
    EXPECT_EQ(entries[1].fullpath, "/d/one");
    EXPECT_EQ(entries[1].bucket, "bucket");
    EXPECT_EQ(entries[1].filesize, 10);
    for (const HistoryEntry& e : entries) {
        EXPECT_GE(e.endtime, began);
        EXPECT_LE(e.endtime, std::time(nullptr));
    }
    // The queue no longer holds the finished row; its file may still be opened from the history.
    EXPECT_TRUE(db.IsFinishedDownload("/d/one"));
    EXPECT_TRUE(db.History().Clear());
    EXPECT_EQ(db.History().Count(), 0);
    EXPECT_FALSE(db.IsFinishedDownload("/d/one"));
}

TEST_F(HistoryTest, PagesNewestFirstAndAnswersEscapedJson)
{
    TransferHistory history;
    ASSERT_TRUE(history.Open(Path("history.db")));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(history.Add(
            {HistoryKind::Download, "b", "o" + std::to_string(i), "/d/" + std::to_string(i), i, 1000 + i}));
    const auto page = history.List(1, 2);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].object, "o3");
    EXPECT_EQ(page[1].object, "o2");
    EXPECT_EQ(HistoryAnswer(5, {{HistoryKind::Upload, "b", "q\"/x", "/p", 7, 9}}),
              "{\"total\":5,\"list\":[{\"kind\":\"upload\",\"bucket\":\"b\",\"object\":\"q\\\"\\/x\","
              "\"fullpath\":\"\\/p\",\"filesize\":7,\"endtime\":9}]}");
    EXPECT_EQ(HistoryAnswer(0, {}), "{\"total\":0,\"list\":[]}");
}

TEST_F(HistoryTest, ADamagedHistoryStartsEmptyAndTheQueueOpens)
{
    std::filesystem::create_directories(Path("acct"));
    WriteFile(Path("acct/history.db"), std::string(4096, 'x'));
    CTransDatabase db;
    ASSERT_TRUE(db.Open(Path("acct/transdb.db"), true));
    ASSERT_TRUE(db.History().IsOpen());
    EXPECT_EQ(db.History().Count(), 0);
    ASSERT_TRUE(db.AddDownload(DownloadRow("/d/a")));
    ASSERT_TRUE(db.FinishDownload("/d/a", 100));
    EXPECT_EQ(db.History().Count(), 1);
}

} // namespace
} // namespace zym
