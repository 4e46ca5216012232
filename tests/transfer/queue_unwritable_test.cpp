// A queue that cannot be written never answers "queued": the queue file replaced by a folder,
// held under an exclusive lock by another process (at the log-in or later), or in a folder that
// cannot be written. The log-in logs that the queue could not be opened, a queueing that stores
// nothing answers the failure reply and logs the file and the cause, and no call waits on the
// lock for longer than the busy limit. Real engine, real SQLite files, a real second process.
#include "app/log.h"
#include "app/settings_store.h"
#include "ops/download_queueing.h"
#include "transfer/account_login.h"
#include "transfer/transfer_engine.h"
#include "transfer/upload_queueing.h"
#include "transfer_scratch.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zym {
namespace {

struct NoBracket : AddingBracket
{
    void BeginAdding() override {}
    void EndAdding() override {}
};

// Another process that opens the file and holds an exclusive lock on it until it is ended:
// with `wholeFile` one that keeps every other connection out (SQLite's exclusive locking
// mode), else the writer's lock of an open transaction (readers of a write-ahead log go on).
class LockHolder
{
public:
    LockHolder(const std::string& path, bool wholeFile)
    {
        const char* sql = wholeFile ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;" : "BEGIN EXCLUSIVE;";
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            sqlite3* db = nullptr;
            const bool held = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                              sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
            const char answer = held ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char answer = 'n';
        (void)!::read(ready[0], &answer, 1);
        ::close(ready[0]);
        EXPECT_EQ(answer, 'y') << "the other process could not lock " << path;
    }
    ~LockHolder()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t pid_ = -1;
};

class QueueUnwritableTest : public testing::TransferScratch
{
protected:
    void SetUp() override
    {
        TransferScratch::SetUp();
        settings_ = std::make_unique<SettingsStore>(Path("settings.reg"));
        services_.log = &log_;
        engine_ = std::make_unique<CTransferEngine>(services_, nullptr);
        login_ = std::make_unique<TransferLogin>(*engine_, session_, *settings_, Path("data"));
    }
    std::string Queue() const { return AccountQueuePath(Path("data"), "id"); }
    // A text as the kept log list shows it (JSON: "/" escaped).
    static std::string AsLogged(std::string text)
    {
        for (std::size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 2)) {
            text.insert(at, "\\");
        }
        return text;
    }

    // saveFile's and addFile's row writes, as their tasks run them.
    std::string SaveFile()
    {
        StopLoadFlags stop;
        NoBracket bracket;
        DownloadQueueing queueing{engine_->Database(),
                                  bracket,
                                  stop,
                                  nullptr,
                                  nullptr,
                                  "",
                                  2,
                                  log_,
                                  "The transfer queue could not be written"};
        DownloadItem item;
        item.bucket = "b";
        item.object = "k.bin";
        item.fullpath = Path("k.bin");
        item.filesize = 10;
        return QueueDownloads(queueing, {item});
    }
    std::string AddFile()
    {
        std::ofstream(Path("up.bin")) << "bytes";
        NoBracket bracket;
        UploadQueueLimits limits;
        limits.queueWriteText = "The transfer queue could not be written";
        limits.log = &log_;
        return AddUploads(engine_->Database(), bracket, "host", "b", {{"up.bin", Path("up.bin")}}, limits);
    }

    Log log_;
    TaskServices services_;
    std::unique_ptr<SettingsStore> settings_;
    Session session_;
    std::unique_ptr<CTransferEngine> engine_;
    std::unique_ptr<TransferLogin> login_;
};

TEST_F(QueueUnwritableTest, ALogInThatCannotOpenTheQueueSaysSoAndQueuesNothing)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<LockHolder>(const std::string& queue)> damage;
        const char* cause; // in SQLite's words, in the log line
    };
    const Case cases[] = {
        {"the queue file is a folder",
         [](const std::string& queue) {
             std::filesystem::create_directories(queue);
             return nullptr;
         },
         "unable to open database file"},
        {"another process holds an exclusive lock",
         [](const std::string& queue) {
             std::filesystem::create_directories(std::filesystem::path(queue).parent_path());
             {
                 CTransDatabase made; // a queue of the last run
                 EXPECT_TRUE(made.Open(queue, true));
             }
             return std::make_unique<LockHolder>(queue, true);
         },
         "database is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Path("data"));
        const auto holder = c.damage(Queue());
        EXPECT_FALSE(login_->CompleteLogin("id", "secret", "l"));
        EXPECT_FALSE(engine_->Database().IsOpen());
        const std::string logged = log_.GetErrorLog();
        EXPECT_NE(
            logged.find(AsLogged("[transdb][" + Queue() + "][the queue could not be opened: " + c.cause)),
            std::string::npos)
            << logged;
        // A folder is never taken for a damaged file: nothing was moved to the trash.
        EXPECT_TRUE(std::filesystem::exists(Queue()));
    }
}

TEST_F(QueueUnwritableTest, AQueueingThatStoresNothingAnswersTheFailureAndLogsFileAndCause)
{
    struct Case
    {
        const char* name;
        std::function<std::string()> queue;
    };
    const Case cases[] = {
        {"saveFile",
         [this] {
             return SaveFile();
         }},
        {"addFile",
         [this] {
             return AddFile();
         }},
    };
    ASSERT_TRUE(login_->CompleteLogin("id", "secret", "l"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QueueCounts before = engine_->Database().CountAll();
        std::string reply;
        {
            // Taken after the log-in: the queue is open, its writes meet the lock.
            LockHolder other(Queue(), false);
            reply = c.queue();
        }
        EXPECT_EQ(
            reply,
            "{\"error\":3,\"message\":\"The transfer queue could not be written (database is locked (5))\"}");
        const std::string logged = log_.GetErrorLog();
        EXPECT_NE(
            logged.find(AsLogged("[queueing][" + Queue() + "][rows not stored: database is locked (5)]")),
            std::string::npos)
            << logged;
        const QueueCounts after = engine_->Database().CountAll();
        EXPECT_EQ(after.downloads, before.downloads);
        EXPECT_EQ(after.uploads, before.uploads);
        // Once the other process has let go, the same call stores its row.
        EXPECT_EQ(c.queue(), "{\"error\":0,\"message\":\"\"}");
    }
    const QueueCounts counts = engine_->Database().CountAll();
    EXPECT_EQ(counts.downloads.value_or(-1), 1);
    EXPECT_EQ(counts.uploads.value_or(-1), 1);
}

TEST_F(QueueUnwritableTest, AQueueInAFolderThatCannotBeWrittenIsReported)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    std::filesystem::create_directories(std::filesystem::path(Queue()).parent_path());
    std::filesystem::permissions(std::filesystem::path(Queue()).parent_path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(login_->CompleteLogin("id", "secret", "l"));
    EXPECT_NE(log_.GetErrorLog().find("the queue could not be opened"), std::string::npos);
    std::filesystem::permissions(std::filesystem::path(Queue()).parent_path(),
                                 std::filesystem::perms::owner_all);
}

} // namespace
} // namespace zym
