// The schedulers with fake tasks on a real queue database: order, limits, start conditions,
// the reset of failed rows, stops and deletes, and the upload row limit.
#include "app/log.h"
#include "download_rows.h"
#include "engine_uploads.h"
#include "platform/digest.h"
#include "platform/manual_clock.h"
#include "platform/thread_start.h"
#include "store/trans_database.h"
#include "transfer/download_manager.h"
#include "transfer/transfer_engine.h"
#include "transfer_scratch.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace zym {
namespace {

using namespace std::chrono_literals;

// Tasks that run until the test releases them (finished or failed) or they are stopped.
class FakeTasks
{
public:
    // Each row becomes a Task bound to this object, so the FakeTasks must outlive every task the
    // manager makes. `tasks_` is declared before `manager_`, and TearDown resets the manager
    // first.
    TransferTaskFactory Factory()
    {
        return [this](const TransferRow& row, TransferContext context) -> TransferTaskPtr {
            return std::make_unique<Task>(*this, row, std::move(context));
        };
    }
    // Waits until `count` tasks have started in all.
    bool WaitStarted(size_t count, std::chrono::milliseconds limit = 10s)
    {
        // Counts every start so far, including a second start of the same path. It returns false
        // if the count is not reached within `limit`.
        std::unique_lock g(lock_);
        return changed_.wait_for(g, limit, [&] { return started_.size() >= count; });
    }
    std::vector<std::string> Started()
    {
        std::lock_guard g(lock_);
        return started_;
    }
    // Stores 1 to finish the task and 2 to fail it. It notifies only after the lock is released,
    // so the woken task can take the lock at once.
    void Release(const std::string& path, bool fail = false)
    {
        {
            std::lock_guard g(lock_);
            released_[path] = fail ? 2 : 1;
        }
        changed_.notify_all();
    }
    // Returns a copy taken under the lock, so the test can read it while tasks still run.
    std::map<std::string, bool> discarded()
    {
        std::lock_guard g(lock_);
        return discarded_;
    }

private:
    class Task : public TransferTask
    {
    public:
        Task(FakeTasks& owner, TransferRow row, TransferContext context)
            : owner_(owner), row_(std::move(row)), context_(std::move(context))
        {}
        // Records the start and erases any earlier release for this path. A row started again
        // after failing therefore waits for a new Release rather than reusing the old one.
        TaskResult Run() override
        {
            {
                std::lock_guard g(owner_.lock_);
                owner_.started_.push_back(row_.fullpath);
                owner_.released_.erase(row_.fullpath);
            }
            owner_.changed_.notify_all();
            int how = 0;
            // The 20 ms wait bounds how late a stop request is seen. The stop does not notify
            // `changed_`, so only this timeout makes the loop look at it again. `how` is 0 while
            // unreleased, 1 to finish and 2 to fail.
            while (how == 0 && !context_.stop->Requested()) {
                std::unique_lock g(owner_.lock_);
                owner_.changed_.wait_for(g, 20ms, [&] { return owner_.released_.count(row_.fullpath) > 0; });
                how = owner_.released_.count(row_.fullpath) ? owner_.released_[row_.fullpath] : 0;
            }
            // Ended by a stop, not a release. It records whether the stop asked to discard the
            // file, which is what StopKeepsAndDeleteDiscards checks.
            if (how == 0) {
                std::lock_guard g(owner_.lock_);
                owner_.discarded_[row_.fullpath] = context_.stop->Discard();
                return {TaskOutcome::Stopped, 0, {}};
            }
            if (how == 2) {
                // The failure and the finish below are written to the queue database as a real
                // task would, so StatusOf and the scheduler see the row's new status.
                context_.database.FailDownload(row_.fullpath, 9, "curl error");
                return {TaskOutcome::Failed, 9, "curl error"};
            }
            context_.database.FinishDownload(row_.fullpath, row_.filesize);
            return {TaskOutcome::Finished, 0, {}};
        }

    private:
        FakeTasks& owner_;
        TransferRow row_;
        TransferContext context_;
    };

    // Guards `started_`, `released_` and `discarded_`. `changed_` is signalled on every start and
    // every release.
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    std::map<std::string, int> released_;
    std::map<std::string, bool> discarded_;
};

class TaskManagerTest : public testing::TransferScratch
{
protected:
    // The database file lives in the per-test scratch folder. The manager's services share
    // `clock_`, so the manager's time moves only when a test advances it.
    void SetUp() override
    {
        TransferScratch::SetUp();
        ASSERT_TRUE(database_.Open(Path("transdb.db"), true));
        ASSERT_TRUE(pool_.Start(100));
        services_.log = &log_;
        services_.clock = clock_;
    }
    void TearDown() override
    {
        // The manager is destroyed while the pool still runs, then the pool stops, and only then
        // is the scratch folder handled.
        manager_.reset();
        pool_.Stop();
        TransferScratch::TearDown();
    }
    void MakeManager(int taskMax)
    {
        // The limit is set and the manager started before any condition is ready, so the tests
        // control when the first pass may start tasks.
        manager_ =
            std::make_unique<CDTaskManager>(database_, conditions_, pool_, tasks_.Factory(), services_);
        manager_->SetTaskMax(taskMax);
        manager_->Start();
    }
    void AddRows(int count, int status = kStatusWaiting)
    {
        for (int i = 0; i < count; ++i) {
            TransferRow row;
            row.key = "etag";
            // `rows_` counts across calls, so paths run file0, file1 and so on in insertion order.
            // The object name uses the already incremented counter, so file0 gets object "o1".
            row.fullpath = Path("file" + std::to_string(rows_++));
            row.host = "h";
            row.bucket = "b";
            row.object = "o" + std::to_string(rows_);
            row.filesize = 10;
            row.status = status;
            database_.AddDownload(row);
        }
    }
    void Ready()
    {
        conditions_.SetMainWindowReady(true);
        conditions_.SetLoggedIn(true);
        conditions_.SetPageLoaded(true);
    }
    int StatusOf(const std::string& path)
    {
        const auto row = testing::DownloadRowOf(database_, path);
        // -1 means no row was found for the path.
        return row ? row->status : -1;
    }

    // A fixed starting value, so the log stamps and the 600-second failure window below do not
    // depend on real time.
    ManualClock clock_{1700000000}; // the log's stamps and the manager's time
    Log log_{clock_};
    CTransDatabase database_;
    StartConditions conditions_;
    CTaskPool pool_;
    TaskServices services_;
    FakeTasks tasks_;
    std::unique_ptr<CDTaskManager> manager_;
    int rows_ = 0;
};

TEST_F(TaskManagerTest, StartsTheSmallestIdsUpToTaskMaxAndTheNextWhenOneEnds)
{
    AddRows(10);
    MakeManager(5);
    Ready();
    // Start order across pool threads is not fixed, so the five paths are sorted before they are
    // compared with file0 to file4.
    ASSERT_TRUE(tasks_.WaitStarted(5));
    EXPECT_EQ(tasks_.Started().size(), 5u);
    std::vector<std::string> first = tasks_.Started();
    std::sort(first.begin(), first.end());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(first[i], Path("file" + std::to_string(i)));
        EXPECT_EQ(StatusOf(first[i]), kStatusRunning);
    }
    EXPECT_EQ(StatusOf(Path("file5")), kStatusWaiting);
    // Finishing one task frees a slot: the next smallest waiting row, file5, becomes the sixth
    // start, and the active count returns to the limit of 5.
    tasks_.Release(Path("file2"));
    ASSERT_TRUE(tasks_.WaitStarted(6));
    EXPECT_EQ(tasks_.Started()[5], Path("file5"));
    EXPECT_EQ(StatusOf(Path("file2")), kStatusFinished);
    EXPECT_EQ(manager_->ActiveCount(), 5);
}

TEST_F(TaskManagerTest, NothingStartsUntilEveryConditionHoldsAndNothingWhileAdding)
{
    AddRows(3);
    MakeManager(5);
    conditions_.SetMainWindowReady(true);
    conditions_.SetLoggedIn(true);
    // With the page-loaded condition still false, no scheduling pass runs at all, as the zero pass
    // count shows.
    EXPECT_FALSE(tasks_.WaitStarted(1, 200ms)); // loadFinish not yet called
    EXPECT_EQ(manager_->Passes(), 0u);
    // Adding holds the scheduler back even after all three conditions hold. EndAdding both lifts
    // that and wakes it, so no timer wait is needed.
    conditions_.BeginAdding();
    conditions_.SetPageLoaded(true);
    EXPECT_FALSE(tasks_.WaitStarted(1, 200ms));
    conditions_.EndAdding(); // wakes the scheduler at once
    ASSERT_TRUE(tasks_.WaitStarted(3));
}

TEST_F(TaskManagerTest, LimitChangesApplyAtOnce)
{
    AddRows(4);
    MakeManager(1);
    Ready();
    ASSERT_TRUE(tasks_.WaitStarted(1));
    EXPECT_FALSE(tasks_.WaitStarted(2, 200ms));
    // Raising the limit from 1 to 3 starts two more waiting rows without a Wake call.
    manager_->SetTaskMax(3);
    ASSERT_TRUE(tasks_.WaitStarted(3));
    manager_->SetPeerMax(7);
    EXPECT_EQ(manager_->PeerMax(), 7);
    manager_->SetPeerMax(0); // ignored
    EXPECT_EQ(manager_->PeerMax(), 7);
}

TEST_F(TaskManagerTest, LimitsAreClampedToOneHundred)
{
    MakeManager(5);
    const std::pair<int, int> cases[] = {{0, 5}, {-3, 5}, {1, 1}, {100, 100}, {101, 100}, {2147483647, 100}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        // Both limits are reset to 5 before each case, so values of zero or below show up as "left
        // at 5". Values above 100, up to INT_MAX, become 100.
        manager_->SetTaskMax(5);
        manager_->SetPeerMax(5);
        manager_->SetTaskMax(value);
        manager_->SetPeerMax(value);
        EXPECT_EQ(manager_->TaskMax(), expected);
        EXPECT_EQ(manager_->PeerMax(), expected);
    }
}

// The queue refuses to record a start (the file is locked by another program): the row, which
// the mirror still shows waiting, must not be started again and again by one pass; once the
// file can be written it starts once.
TEST_F(TaskManagerTest, ARowWhoseStartCannotBeRecordedIsNotStarted)
{
    AddRows(1);
    // A second connection holds an exclusive transaction on the same file, so the manager cannot
    // write the row's running status. For 300 ms nothing may start.
    SQLiteWrap other;
    ASSERT_TRUE(other.Open(Path("transdb.db"), false));
    ASSERT_TRUE(other.Exec("begin exclusive transaction;"));
    MakeManager(5);
    Ready();
    EXPECT_FALSE(tasks_.WaitStarted(1, 300ms));
    ASSERT_TRUE(other.Exec("commit transaction;"));
    // After the commit a Wake lets the row start exactly once.
    manager_->Wake();
    ASSERT_TRUE(tasks_.WaitStarted(1));
    EXPECT_EQ(StatusOf(Path("file0")), kStatusRunning);
    tasks_.Release(Path("file0"));
    // Once finished, the row must not be picked again. The started list holds file0 alone.
    manager_->Wake();
    EXPECT_FALSE(tasks_.WaitStarted(2, 300ms));
    EXPECT_EQ(tasks_.Started(), std::vector<std::string>{Path("file0")});
}

TEST_F(TaskManagerTest, FailedRowsComeBackAtTheFirstEmptyPickAndThenEvery600Seconds)
{
    AddRows(1, kStatusFailed);
    MakeManager(5);
    Ready();
    // The first time the queue runs dry, the failed row is reset and started.
    ASSERT_TRUE(tasks_.WaitStarted(1));
    // Failing the reset row writes its failed status. The manual clock then decides when it may
    // come back.
    tasks_.Release(Path("file0"), true);
    // It fails again; within 600 seconds it is not picked, even when woken.
    clock_.Advance(std::chrono::seconds(300));
    manager_->Wake();
    EXPECT_FALSE(tasks_.WaitStarted(2, 300ms));
    EXPECT_EQ(StatusOf(Path("file0")), kStatusFailed);
    clock_.Advance(std::chrono::seconds(301));
    manager_->Wake();
    ASSERT_TRUE(tasks_.WaitStarted(2));
}

TEST_F(TaskManagerTest, StopKeepsAndDeleteDiscards)
{
    AddRows(2);
    MakeManager(5);
    Ready();
    ASSERT_TRUE(tasks_.WaitStarted(2));
    // `false` keeps the file and `true` discards it. The map is read right after both calls, so
    // the test relies on CancelByPath returning only after the task has ended.
    manager_->CancelByPath(Path("file0"), false);
    manager_->CancelByPath(Path("file1"), true);
    const auto discarded = tasks_.discarded();
    ASSERT_EQ(discarded.size(), 2u);
    EXPECT_FALSE(discarded.at(Path("file0")));
    EXPECT_TRUE(discarded.at(Path("file1")));
    EXPECT_EQ(manager_->ActiveCount(), 0);
}

class EngineAddTest : public testing::TransferScratch
{
};

// A scheduler thread the system refuses: the engine says it could not start (logged) instead of
// the program ending, and a later start makes the missing scheduler.
TEST_F(EngineAddTest, ARefusedSchedulerThreadIsAFailedStartNotAnEnd)
{
    // Only the log is supplied. The first Start meets a refused thread and must return false and
    // log the error rather than end the program.
    ManualClock logClock(0);
    Log log(logClock);
    TaskServices services;
    services.log = &log;
    CTransferEngine engine(services, nullptr);
    RefuseThreadStarts(1);
    EXPECT_FALSE(engine.Start());
    RefuseThreadStarts(0);
    EXPECT_NE(log.GetErrorLog().find("the scheduler could not start"), std::string::npos)
        << log.GetErrorLog();
    // With thread starts allowed again, a second Start creates the scheduler. The loop gives it up
    // to 1000 × 10 ms = 10 s to complete a pass after Wake.
    EXPECT_TRUE(engine.Start());
    ASSERT_TRUE(engine.Database().Open(Path("transdb.db"), true));
    engine.Conditions().SetMainWindowReady(true);
    engine.Conditions().SetLoggedIn(true);
    engine.Conditions().SetPageLoaded(true);
    const std::uint64_t before = engine.Downloads().Passes();
    engine.Downloads().Wake();
    for (int i = 0; i < 1000 && engine.Downloads().Passes() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(engine.Downloads().Passes(), before) << "the scheduler started later runs";
}

// The Upload table already holds 999,999 rows: the next addition is made and answers 1000000.
TEST_F(EngineAddTest, UploadRowLimit)
{
    CTransferEngine engine(TaskServices{}, nullptr);
    ManualClock logClock(0);
    Log log(logClock);
    ASSERT_TRUE(engine.Database().Open(Path("transdb.db"), true));
    // One statement inserts rows 1 to 999,999 through a recursive counter, far faster than a
    // million separate adds.
    const char* fill =
        "with recursive n(i) as (select 1 union all select i+1 from n where i<999999) "
        "insert into Upload(pathhash,host,bucket,object,fullpath,filesize,last,status,offset,actlast,"
        "uploadid,errornum,errormsg) select 'h'||i,'h','b','o'||i,'/f'||i,1,0,3,0,0,'',0,'' from n;";
    ASSERT_TRUE(engine.Database().ExecBoth(fill));
    WriteFile(Path("a.txt"), "a");
    WriteFile(Path("b.txt"), "b");
    const std::string reply = testing::QueueUploads(
        engine, "h", "bucket", {{"a.txt", Path("a.txt")}, {"b.txt", Path("b.txt")}}, "too many");
    // The reply carries error 1000000 with the caller's message, yet the count is exactly 1000000.
    // So the first file was added and only the second was refused.
    EXPECT_EQ(reply, "{\"error\":1000000,\"message\":\"too many\"}");
    EXPECT_EQ(engine.Database().CountAll().uploads.value_or(0), 1000000);
}

TEST_F(EngineAddTest, FolderWalkAddsFoldersAndFiles)
{
    CTransferEngine engine(TaskServices{}, nullptr);
    ASSERT_TRUE(engine.Database().Open(Path("transdb.db"), true));
    std::filesystem::create_directories(Path("up/sub"));
    WriteFile(Path("up/sub/x.bin"), "xyz");
    // One source entry for the folder yields a row for the folder, one for its subfolder and one
    // for the file, in that order. Folder objects end in "/" and each row's key is the SHA-1 of
    // bucket plus object.
    const std::string reply =
        testing::QueueUploads(engine, "h", "bucket", {{"pre/up/", Path("up")}}, "too many");
    EXPECT_EQ(reply, "{\"error\":0,\"message\":\"\"}");
    std::vector<TransferRow> rows;
    engine.Database().ListUploads(-1, -1, rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].object, "pre/up/");
    EXPECT_EQ(rows[1].object, "pre/up/sub/");
    EXPECT_EQ(rows[2].object, "pre/up/sub/x.bin");
    EXPECT_EQ(rows[2].filesize, 3);
    EXPECT_EQ(rows[2].key, Sha1Hex("bucketpre/up/sub/x.bin"));
}

} // namespace
} // namespace zym
