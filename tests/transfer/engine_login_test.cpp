// Login opens the account's queue with the limits of the settings and starts the schedulers;
// setServerLocation and setTransInfo reach the running engine; the worker thread's statistics
// and queue backup.
#include "app/app_folders.h"
#include "app/language_document.h"
#include "app/log.h"
#include "app/page_session.h"
#include "app/settings_store.h"
#include "bridge/engine_limits.h"
#include "platform/manual_clock.h"
#include "scratch_folder.h"
#include "transfer/account_login.h"
#include "transfer/download_files.h"
#include "transfer/engine_services.h"
#include "transfer/interface_thread.h"
#include "transfer/upload_part_info.h"
#include "transfer/upload_task.h"
#include "transfer_scratch.h"

#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace zym {
namespace {

class EngineLoginTest : public testing::TransferScratch
{
protected:
    void SetUp() override
    {
        // The base class's setup runs before the settings store is made, so the store's file is
        // placed with the base's Path once the base has prepared it.
        TransferScratch::SetUp();
        settings_ = std::make_unique<SettingsStore>(Path("settings.reg"));
    }
    // Tests write limits and the verify flag here before a log-in or a services call reads them.
    std::unique_ptr<SettingsStore> settings_;
    // CompleteLogin fills this session; the test reads the secret back from it, and
    // SessionServiceCall builds requests from it.
    Session session_;
};

TEST_F(EngineLoginTest, LoginOpensTheAccountsQueueWithItsLimits)
{
    settings_->WriteInt(setting::kDownloadMax, 3);
    settings_->WriteInt(setting::kDownloadPeerMax, 8);
    settings_->WriteInt(setting::kUploadMax, 0); // 0 reads as 5
    // Empty services and no task factory: this test only checks which queue is opened and the
    // limits the managers get, so no task is ever built.
    CTransferEngine engine(TaskServices{}, nullptr);
    TransferLogin login(engine, session_, *settings_, Path("data"));
    // Logged-in state is set by CompleteLogin itself, not by the engine's construction.
    EXPECT_FALSE(engine.Conditions().LoggedIn());
    ASSERT_TRUE(login.CompleteLogin("id-one", "secret", "cn-east"));
    EXPECT_TRUE(engine.Conditions().LoggedIn());
    // The queue's path comes from the data folder and the account id, so each account has its own
    // file.
    EXPECT_EQ(engine.Database().Path(), AccountQueuePath(Path("data"), "id-one"));
    EXPECT_EQ(AccountQueuePath("/d", ""), "/d/da39a3ee5e6b4b0d3255bfef95601890afd80709/transdb.db");
    // The queue file exists on disk after the log-in, so the log-in creates it when it is missing.
    EXPECT_TRUE(Exists(AccountQueuePath(Path("data"), "id-one")));
    // Task and peer limits are copied from the settings into the running managers at log-in.
    EXPECT_EQ(engine.Downloads().TaskMax(), 3);
    EXPECT_EQ(engine.Downloads().PeerMax(), 8);
    EXPECT_EQ(engine.Uploads().TaskMax(), 5);
    // The session keeps the secret passed to the log-in; later requests take their keys from it.
    EXPECT_EQ(session_.Current()->secret, "secret");

    // Another account gets its own queue.
    ASSERT_TRUE(login.CompleteLogin("id-two", "s2", "cn-east"));
    // The engine's database now points at the second account's file, so a log-in switches queues
    // rather than adding to the first.
    EXPECT_EQ(engine.Database().Path(), AccountQueuePath(Path("data"), "id-two"));
    EXPECT_NE(AccountQueuePath(Path("data"), "id-one"), AccountQueuePath(Path("data"), "id-two"));
}

// A run killed after marking a row finished but before removing its temporary files leaves them
// behind; the next login drops the row and must take its files with it, and only its files.
TEST_F(EngineLoginTest, LoginRemovesTheTemporaryFilesOfTheFinishedRowsItDrops)
{
    // The queue path is computed before any engine exists, so the test can fill the very file the
    // log-in will open.
    const std::string queue = AccountQueuePath(Path("data"), "id");
    // Upload tasks keep their part-info files in this folder under the data folder, named after
    // upload ids.
    const std::string partInfo = CUploadTask::PartInfoFolder(Path("data"));
    {
        // The database lives only in this block, so it is destroyed before the engine opens the
        // same file.
        CTransDatabase database;
        ASSERT_TRUE(database.Open(queue, true));
        // ASSERT_TRUE inside a lambda only returns from the lambda; a failed add still shows up as
        // a test failure.
        const auto download = [&](const std::string& name, int status) {
            TransferRow row;
            row.fullpath = Path(name);
            row.bucket = "b";
            row.object = name;
            row.filesize = 10;
            row.status = status;
            ASSERT_TRUE(database.AddDownload(row));
        };
        // The finished row is dropped at log-in; the waiting row stays and keeps its files.
        download("done.bin", kStatusFinished);
        download("open.bin", kStatusWaiting);
        // Uploads are keyed by `key`; the upload id names the part-info file that belongs to the
        // row.
        const auto upload = [&](const std::string& key, const std::string& uploadId, int status) {
            TransferRow row;
            row.key = key;
            row.bucket = "b";
            row.object = key;
            row.filesize = 20 * 1024 * 1024;
            row.status = status;
            row.uploadid = uploadId;
            ASSERT_TRUE(database.AddUpload(row));
        };
        upload("up-done", "id/1", kStatusFinished);
        upload("up-open", "id-2", kStatusRunning);
        // A finished upload with no upload id has no part-info file, so dropping it removes no
        // file.
        upload("up-single", "", kStatusFinished);
    }
    // The part-info folder is made beforehand so its files can be written into it.
    std::filesystem::create_directories(partInfo);
    // The temporary files of the finished rows: the download's progress and scratch files, and the
    // finished upload's part-info file with its .tmp copy.
    const std::vector<std::string> gone = {
        ProgressFilePath(Path("done.bin")), ProgressScratchPath(Path("done.bin")),
        partInfo + "/" + PartInfoName("id/1"), partInfo + "/" + PartInfoName("id/1") + ".tmp"};
    // The finished download's own file is its result, not a temporary, so it stays; the unfinished
    // rows' files stay too.
    const std::vector<std::string> kept = {
        Path("done.bin"), DataFilePath(Path("open.bin")), ProgressFilePath(Path("open.bin")),
        partInfo + "/" + PartInfoName("id-2"), partInfo + "/" + PartInfoName("id-2") + ".tmp"};
    // Only existence is checked afterwards, so every file just holds "x".
    for (const auto& file : gone) {
        WriteFile(file, "x");
    }
    for (const auto& file : kept) {
        WriteFile(file, "x");
    }

    TaskServices services;
    // The engine must look for part-info files under the same data folder the test filled.
    services.dataFolder = Path("data");
    CTransferEngine engine(services, nullptr);
    TransferLogin login(engine, session_, *settings_, Path("data"));
    // This log-in opens the prefilled queue, drops its finished rows and removes their temporary
    // files.
    ASSERT_TRUE(login.CompleteLogin("id", "secret", "cn-east"));
    for (const auto& file : gone) {
        EXPECT_FALSE(Exists(file)) << file;
    }
    for (const auto& file : kept) {
        EXPECT_TRUE(Exists(file)) << file;
    }
    // Arguments of -1 list every row; only the unfinished download may remain.
    std::vector<TransferRow> rows;
    engine.Database().ListDownloads(-1, -1, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fullpath, Path("open.bin"));
    // The same vector is passed again and must then hold only the one unfinished upload.
    engine.Database().ListUploads(-1, -1, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].uploadid, "id-2");
}

// An upload task that holds its row until the test lets it finish (it then writes the finish
// into the queue it was given) or a stop comes.
struct HeldTasks
{
    // Guards the counters and the release flag, which the test thread and the task's thread both
    // touch.
    std::mutex lock;
    // Counts task objects made by the factory, whether or not they run.
    int started = 0;
    // Counts runs that ended because of a stop.
    int stopped = 0;
    // Set by the test to let a held run go on and write its finish.
    bool release = false;
};

class HeldTask : public TransferTask
{
public:
    // Counting happens at construction, so a task the factory builds but never runs is still
    // counted.
    HeldTask(TransferRow row, TransferContext context, std::shared_ptr<HeldTasks> held)
        : row_(std::move(row)), context_(std::move(context)), held_(std::move(held))
    {
        std::lock_guard g(held_->lock);
        ++held_->started;
    }
    // Polls every 10 ms: a stop ends the run without touching the queue; a release breaks out and
    // writes the finish into the queue the task was given.
    TaskResult Run() override
    {
        for (;;) {
            // A true result from the 10 ms wait is taken as a stop; the lock is not held while
            // waiting, so the test can set release meanwhile.
            if (context_.stop->Token()->WaitFor(std::chrono::milliseconds(10))) {
                std::lock_guard g(held_->lock);
                ++held_->stopped;
                return {TaskOutcome::Stopped, 0, {}};
            }
            // The guard ends with each loop pass, so the lock is taken again on every poll.
            std::lock_guard g(held_->lock);
            if (held_->release) {
                break;
            }
        }
        // This writes into the database in the task's context, which is how the test tells which
        // account's queue the task wrote into.
        context_.database.FinishUpload(row_.key, row_.filesize);
        return {TaskOutcome::Finished, 0, {}};
    }

private:
    TransferRow row_;
    TransferContext context_;
    std::shared_ptr<HeldTasks> held_;
};

// A second log-in in one process: the same account's rows keep running with their one task
// (its queue is not opened again, which would put them back to waiting); another account's log-in
// stops the first account's task before its own queue opens, so that task writes nothing into
// it, and the first account's row resumes at its next log-in.
TEST_F(EngineLoginTest, ASecondLogInLeavesTheRunningRowsOfTheFirstAlone)
{
    // Each case logs in twice: with the same account again, or with another account whose queue
    // already holds the row.
    struct Case
    {
        const char* name;
        const char* secondAccount;
    } cases[] = {{"the same account", "id-one"}, {"another account", "id-two"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own data folder, so the two cases share no queue files.
        const std::string data = Path(std::string("data-") + c.secondAccount);
        TransferRow row;
        row.key = "pathhash-of-up.bin";
        row.bucket = "b";
        row.object = "up.bin";
        row.fullpath = Path("up.bin");
        row.filesize = 20;
        row.status = kStatusWaiting;
        const std::string other = AccountQueuePath(data, "id-two");
        {
            // The other account queued the same object and stopped it.
            CTransDatabase queue;
            ASSERT_TRUE(queue.Open(other, true));
            TransferRow stopped = row;
            stopped.status = kStatusStopped;
            ASSERT_TRUE(queue.AddUpload(stopped));
        }
        auto held = std::make_shared<HeldTasks>();
        // Every task the engine builds is a HeldTask sharing one counter block, so the test sees
        // how many tasks the row got.
        CTransferEngine engine(TaskServices{}, [held](const TransferRow& r, TransferContext context) {
            return std::make_unique<HeldTask>(r, std::move(context), held);
        });
        // The engine is started and the window and page are marked ready so the scheduler may run
        // rows as soon as the log-in completes.
        ASSERT_TRUE(engine.Start());
        engine.Conditions().SetMainWindowReady(true);
        engine.Conditions().SetPageLoaded(true);
        TransferLogin login(engine, session_, *settings_, data);
        ASSERT_TRUE(login.CompleteLogin("id-one", "secret", "cn-east"));
        // The row is added the way the page adds it, between BeginAdding and EndAdding.
        engine.BeginAdding();
        ASSERT_TRUE(engine.Database().AddUpload(row));
        engine.EndAdding();
        // Reads the status of the single upload row in whatever queue the engine has open; -1 when
        // there is not exactly one row.
        const auto status = [&] {
            std::vector<TransferRow> rows;
            engine.Database().ListUploads(-1, -1, rows);
            return rows.size() == 1 ? rows[0].status : -1;
        };
        // Polls up to 3000 times 10 ms, about 30 s, until a task is active and the row is marked
        // running.
        for (int i = 0; i < 3000 && (engine.Uploads().ActiveCount() == 0 || status() != kStatusRunning);
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(status(), kStatusRunning);

        ASSERT_TRUE(login.CompleteLogin(c.secondAccount, "secret", "cn-east"));
        // The same account again must not reopen its queue; another account must first stop the
        // running task.
        const bool same = std::string(c.secondAccount) == "id-one";
        if (same) {
            EXPECT_EQ(status(), kStatusRunning) << "the running row was put back to waiting";
            EXPECT_EQ(engine.Uploads().ActiveCount(), 1);
        } else {
            EXPECT_EQ(engine.Uploads().ActiveCount(), 0) << "the first account's task still runs";
            EXPECT_EQ(status(), kStatusStopped) << "the other account's row as it was";
        }
        {
            // Set under the lock, so the next poll of a task still running sees it.
            std::lock_guard g(held->lock);
            held->release = true;
        }
        // Waits up to about 30 s for the released task to end; in the other-account case it has
        // already ended with the stop.
        for (int i = 0; i < 3000 && engine.Uploads().ActiveCount() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The engine stops before the counters are read, so no task can change them afterwards.
        engine.Stop();
        std::lock_guard g(held->lock);
        // One task in both cases: the second log-in started no task, neither for this row nor for
        // the other account's stopped row.
        EXPECT_EQ(held->started, 1) << "tasks the row had";
        if (same) {
            EXPECT_EQ(held->stopped, 0);
            // The held task wrote its finish into the queue that is still open, since the same
            // account's log-in kept it.
            EXPECT_EQ(status(), kStatusFinished);
        } else {
            EXPECT_EQ(held->stopped, 1);
            EXPECT_EQ(status(), kStatusStopped) << "the first account's task wrote into this queue";
            // The first account's row stays running in its own file: its next log-in resumes it.
            SQLiteWrap first;
            ASSERT_TRUE(first.Open(AccountQueuePath(data, "id-one"), false));
            SQLiteRecordSet rs;
            ASSERT_TRUE(first.Query("select status from Upload;", rs));
            ASSERT_TRUE(rs.NextRow());
            EXPECT_EQ(rs.GetInt(0), kStatusRunning);
        }
    }
}

TEST_F(EngineLoginTest, ServerLocationOverridesTheRowsHostForLaterRequests)
{
    CTransferEngine engine(TaskServices{}, nullptr);
    TransferLogin login(engine, session_, *settings_, Path("data"));
    // The location "l1" is given here; requests keep the row's own host until a server location is
    // set.
    login.CompleteLogin("id", "secret", "l1");
    // Each call reads the session's state at that moment, so later logins and location changes
    // show up in results from the same call object.
    const auto call = SessionServiceCall(session_);
    TransferRow row;
    row.host = "l1.zym.example";
    EXPECT_EQ(call(row).host, "l1.zym.example");
    EXPECT_EQ(call(row).keys.secret, "secret");
    // Once a location is set, it replaces the row's host in every later request.
    login.SetServerLocation("mine.example:8080");
    EXPECT_EQ(call(row).host, "mine.example:8080");
    login.CompleteLogin("id", "other", "l1"); // a new login keeps the account's host
    EXPECT_EQ(call(row).host, "mine.example:8080");
    // The keys come from the latest login, while the host stays the one that was set.
    EXPECT_EQ(call(row).keys.secret, "other");
}

TEST_F(EngineLoginTest, VerifyDownloadsIsOnUnlessTheSettingIsZero)
{
    // With no value stored yet, the check is on.
    EXPECT_TRUE(VerifyDownloads(*settings_));
    settings_->WriteInt(kVerifyDownloadsSetting, 0);
    EXPECT_FALSE(VerifyDownloads(*settings_));
    // The log needs a clock; a manual clock fixed at 0 is enough for building the services.
    ManualClock logClock(0);
    Log log(logClock);
    const TaskServices services = MakeTaskServices(log, session_, *settings_, nullptr);
    // The services' verify function reads the setting on each call, so it reflects the value
    // written just before.
    EXPECT_FALSE(services.verifyDownloads());
    settings_->WriteInt(kVerifyDownloadsSetting, 1); // read again for each task
    EXPECT_TRUE(services.verifyDownloads());
}

TEST_F(EngineLoginTest, SetTransInfoChangesTheRunningManagers)
{
    CTransferEngine engine(TaskServices{}, nullptr);
    AppFolders folders;
    PageSession page;
    LanguageDocument language;
    // Through the EngineLimits adapter, transfer settings sent from the page reach the engine's
    // managers as well as the stored settings.
    SettingsFunctions functions(*settings_, language, folders, page);
    EngineLimits limits(engine);
    functions.SetTransferLimits(&limits);
    // Keys for task and peer limits; an upload task limit of 0 is ignored.
    functions.SetTransInfo(
        "{\"download_task_max\":2,\"download_peer_max\":9,\"upload_task_max\":0,\"upload_peer_max\":4}");
    EXPECT_EQ(engine.Downloads().TaskMax(), 2);
    EXPECT_EQ(engine.Downloads().PeerMax(), 9);
    EXPECT_EQ(engine.Uploads().TaskMax(), 5); // 0 changes nothing
    EXPECT_EQ(engine.Uploads().PeerMax(), 4);
    // The new download limit is also saved to the settings store.
    EXPECT_EQ(settings_->DownloadMax(), 2);
    // No rate limit until one is given.
    EXPECT_EQ(engine.Downloads().RateLimit(), 0);
    functions.SetTransInfo("{\"download_limit\":20480,\"upload_limit\":512}");
    // Limits arrive in KiB: 20480 becomes 20480 * 1024 = 20971520, and 512 becomes 524288.
    EXPECT_EQ(engine.Downloads().RateLimit(), 20480 * 1024);
    EXPECT_EQ(engine.Uploads().RateLimit(), 512 * 1024);
    // A key absent from the text leaves its limit as it was; an upload limit of 0 removes the
    // upload limit only.
    functions.SetTransInfo("{\"upload_limit\":0}");
    EXPECT_EQ(engine.Uploads().RateLimit(), 0);
    EXPECT_EQ(engine.Downloads().RateLimit(), 20480 * 1024);
}

TEST_F(EngineLoginTest, StatisticsAndBackupOfTheQueue)
{
    CTransferEngine engine(TaskServices{}, nullptr);
    // The queue is opened directly, without a log-in, since only the worker's reading of it is
    // tested.
    ASSERT_TRUE(engine.Database().Open(Path("transdb.db"), true));
    // Three downloads, the first finished: totals 3, done 1.
    for (int i = 0; i < 3; ++i) {
        TransferRow row;
        row.fullpath = Path("f" + std::to_string(i));
        row.bucket = "b";
        row.object = "o" + std::to_string(i);
        row.filesize = 1;
        row.status = i == 0 ? kStatusFinished : kStatusWaiting;
        engine.Database().AddDownload(row);
    }
    // An upload row with its default status, which the worker does not count as done.
    TransferRow up;
    up.key = "p";
    up.bucket = "b";
    up.object = "u";
    engine.Database().AddUpload(up);
    CInterfaceThread worker(engine);
    // Statistics returns what the last refresh computed, so the refresh has to come first.
    worker.RefreshStatistics();
    const TransferStatistics s = worker.Statistics();
    EXPECT_EQ(s.downloadTotal, 3);
    EXPECT_EQ(s.downloadDone, 1);
    EXPECT_EQ(s.uploadTotal, 1);
    EXPECT_EQ(s.uploadDone, 0);
    // No task runs, so no speed is reported.
    EXPECT_EQ(s.downloadSpeed, 0);
    // The backup is written beside the queue, under the queue's name with "_old" added.
    ASSERT_TRUE(worker.BackupQueue());
    EXPECT_TRUE(Exists(Path("transdb.db_old")));
    worker.Start();
    worker.Stop(); // returns although the next timer is far away
}

} // namespace
} // namespace zym

namespace zym {
namespace {

// A queue file found empty or holding other tables: the log-in says the queue starts empty and
// lists the download files no row owns in the folders the queue's copy names.
TEST(EngineBlankQueue, AResetQueueIsLoggedWithTheFilesItLeftBehind)
{
    struct Case
    {
        const char* name;
        // Damages the queue file after its backup copy has been taken.
        std::function<void(const std::string& path)> replace;
    };
    const Case cases[] = {
        {"zero bytes",
         [](const std::string& path) {
             // A temporary stream truncates the file to zero bytes and closes it at once.
             std::ofstream(path, std::ios::trunc);
         }},
        {"other tables",
         [](const std::string& path) {
             // The file is removed and then recreated as a database that holds only an unrelated
             // table.
             std::filesystem::remove(path);
             SQLiteWrap other;
             ASSERT_TRUE(other.Open(path, false));
             ASSERT_TRUE(other.Exec("create table Notes(text);"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own scratch folder, so nothing carries over between cases.
        const zymtest::ScratchFolder scratch("blank");
        const std::filesystem::path& root = scratch.Root();
        std::filesystem::create_directories(root / "dl");
        const std::string queue = (root / "queue.db").string();
        const std::string target = (root / "dl" / "a.bin").string();
        {
            CTransDatabase db;
            ASSERT_TRUE(db.Open(queue, false));
            TransferRow row;
            row.key = "etag";
            row.fullpath = target;
            row.bucket = "b";
            row.object = "a.bin";
            row.filesize = 10;
            ASSERT_TRUE(db.AddDownload(row));
            ASSERT_TRUE(db.BackupFile());
        }
        // The row's data and progress files; no row owns them once the queue is reset.
        testing::TransferScratch::WriteFile(DataFilePath(target), std::string(10, 'x'));
        testing::TransferScratch::WriteFile(ProgressFilePath(target), "0-3");
        // The queue is replaced only after the backup, so the copy still names the row's folder.
        c.replace(queue);
        ManualClock logClock(0);
        Log log(logClock);
        TaskServices services;
        // The engine logs to this log, so its lines can be read back afterwards.
        services.log = &log;
        CTransferEngine engine(services, nullptr);
        SettingsStore settings((root / "settings.reg").string());
        // Opening still succeeds with the damaged file: the queue starts empty.
        ASSERT_TRUE(engine.OpenUser(queue, settings));
        const std::string kept = log.GetErrorLog();
        EXPECT_NE(kept.find("the queue starts empty"), std::string::npos) << kept;
        // The kept list is JSON: "/" comes escaped, so the names are looked for without folders.
        EXPECT_NE(kept.find("a.bin.zymdownload][left by a download"), std::string::npos) << kept;
        EXPECT_NE(kept.find("a.bin.zymdownload.tmp][left by a download"), std::string::npos) << kept;
        std::vector<TransferRow> rows;
        engine.Database().ListDownloads(-1, -1, rows);
        // The reset queue holds no download rows.
        EXPECT_TRUE(rows.empty());
    }
}

} // namespace
} // namespace zym
