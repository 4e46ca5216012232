// The whole transfer engine (queue file, schedulers, pool, the real download and upload tasks)
// against the local ZYM service, with the page's list actions arriving while rows run: a row
// has at most one live task whatever the page sends, a resume never mixes two versions of an
// object, and deleted rows take their files with them.
#include "../service_live/live_service.h"
#include "app/log.h"
#include "engine_uploads.h"
#include "platform/digest.h"
#include "platform/manual_clock.h"
#include "store/trans_database.h"
#include "transfer/download_files.h"
#include "transfer/transfer_engine.h"
#include "transfer/upload_task_factory.h"
#include "transfer_scratch.h"
#include "upload_live.h"

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace zym {
namespace {

using namespace std::chrono_literals;
using zymtest::FaultRule;
using zymtest::LiveCall;

// Deterministic pseudo-random bytes: each byte is the low 8 bits of the next mt19937 draw, so the
// same size and seed always give the same body.
std::string Bytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Each test gets a fresh bucket on the live service and a whole engine with the real tasks, its
// queue in the scratch folder, and a log file it can read.
class EngineRowsLive : public testing::TransferScratch
{
protected:
    void SetUp() override
    {
        TransferScratch::SetUp();
        // The log goes to a file that LogText reads back.
        log_.OpenLog(Path("log"));
        // A bucket name unique to this run, so runs do not share objects.
        bucket_ = zymtest::UniqueBucket("rows");
        CZymRet reply;
        ASSERT_TRUE(CreateBucket(LiveCall(), bucket_, reply)) << reply.Code;
        std::filesystem::create_directories(Path("down"));
        TaskServices services;
        services.log = &log_;
        // Every row's request goes to the live service, whatever host the row names.
        services.serviceCall = [](const TransferRow&) {
            return LiveCall();
        };
        // Messages come back as "text of " plus their word, so tests can match them.
        services.promptText = [](std::string_view word) {
            return "text of " + std::string(word);
        };
        services.dataFolder = Path("data");
        // Blocks of 128 KiB for downloads and 5 MiB for uploads.
        services.blockSize = 128 * 1024;
        services.uploadBlockSize = 5 * 1024 * 1024;
        engine_ = std::make_unique<CTransferEngine>(services, &MakeUploadTask);
        // The queue is opened before the engine starts, so the schedulers find it open.
        ASSERT_TRUE(engine_->Database().Open(Path("queue.db"), false));
        // Both managers report every task end to Ended, which counts ends per row.
        engine_->Downloads().OnTaskEnded([this](const CTaskManagerBase::TaskEnd& end) { Ended(end); });
        engine_->Uploads().OnTaskEnded([this](const CTaskManagerBase::TaskEnd& end) { Ended(end); });
        // Started, with every condition set, so a queued row runs at once.
        ASSERT_TRUE(engine_->Start());
        engine_->Conditions().SetMainWindowReady(true);
        engine_->Conditions().SetLoggedIn(true);
        engine_->Conditions().SetPageLoaded(true);
    }
    void TearDown() override
    {
        // The engine is released first, before the base teardown removes the scratch folder the
        // engine works in.
        engine_.reset();
        TransferScratch::TearDown();
    }

    // Called on the managers' threads; counts one end for each bucket|object|fullpath, under the
    // lock.
    void Ended(const CTaskManagerBase::TaskEnd& end)
    {
        std::lock_guard g(lock_);
        ++ends_[end.row.bucket + "|" + end.row.object + "|" + end.row.fullpath];
        endsChanged_.notify_all();
    }
    // operator[] gives 0 for a row that has not ended yet.
    int EndsOf(const TransferRow& row)
    {
        std::lock_guard g(lock_);
        return ends_[row.bucket + "|" + row.object + "|" + row.fullpath];
    }

    // Uploads the body and queues a waiting download of it into down/; the row's key is the ETag,
    // by default the lowercase hex MD5 of the body.
    TransferRow PutAndQueueDownload(const std::string& key, const std::string& body,
                                    const std::string& etag = {})
    {
        CZymRet reply;
        EXPECT_TRUE(PutObject(LiveCall(), bucket_, key, body, {}, reply));
        TransferRow row;
        row.key = etag.empty() ? HexLower(Md5(body)) : etag;
        row.host = LiveCall().host;
        row.bucket = bucket_;
        row.object = key;
        row.fullpath = Path("down/" + key);
        row.filesize = static_cast<std::int64_t>(body.size());
        row.status = kStatusWaiting;
        Requeue(row);
        return row;
    }
    // What saveFile does with a row: inserted, or queued again in place.
    void Requeue(const TransferRow& row)
    {
        // The same bracket the page's add uses; adding a row that already exists queues it again
        // in place.
        engine_->BeginAdding();
        engine_->Database().AddDownload(row);
        engine_->EndAdding();
    }

    // Searches all download rows for one with this target path; nullopt when there is none.
    std::optional<TransferRow> DownloadRow(const std::string& fullpath)
    {
        std::vector<TransferRow> rows;
        engine_->Database().ListDownloads(-1, -1, rows);
        for (TransferRow& r : rows) {
            if (r.fullpath == fullpath) {
                return r;
            }
        }
        return std::nullopt;
    }
    // Searches all upload rows by object name; nullopt when there is none.
    std::optional<TransferRow> UploadRow(const std::string& object)
    {
        std::vector<TransferRow> rows;
        engine_->Database().ListUploads(-1, -1, rows);
        for (TransferRow& r : rows) {
            if (r.object == object) {
                return r;
            }
        }
        return std::nullopt;
    }

    // Waits (at most a minute, only a hang ends it) until `done` holds.
    static bool WaitFor(const std::function<bool()>& done)
    {
        // Polls every 20 ms; returns false once a minute has passed without `done` holding.
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // Settled means finished or failed and no download task still active; the status alone is not
    // enough, since the manager may still count the task.
    bool WaitDownloadSettled(const std::string& fullpath)
    {
        return WaitFor([&] {
            const auto row = DownloadRow(fullpath);
            return row && (row->status == kStatusFinished || row->status == kStatusFailed) &&
                   engine_->Downloads().ActiveCount() == 0;
        });
    }
    // A live offset above 0 means bytes have already arrived, so the task is running.
    bool WaitDownloadRunning(const TransferRow& row)
    {
        return WaitFor([&] { return engine_->Downloads().LiveOffset(row.bucket, row.object) > 0; });
    }

    // Any entry in the target's folder whose path starts with the target path plus the download
    // suffix counts as a leftover file; rfind from position 0 is a prefix test.
    bool NoSideFiles(const std::string& fullpath)
    {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(fullpath).parent_path())) {
            if (entry.path().string().rfind(fullpath + kDownloadSuffix, 0) == 0) {
                return false;
            }
        }
        return true;
    }

    // Puts `body` as a multipart object (two parts copied from a plain object), whose ETag is
    // not the MD5 of its bytes; returns that ETag without quotes.
    std::string PutMultipart(const std::string& key, const std::string& body)
    {
        const ServiceCall call = LiveCall();
        CZymRet put;
        EXPECT_TRUE(PutObject(call, bucket_, key + ".source", body, {}, put));
        CZymInitiateMultipartUploadRet initiated;
        EXPECT_TRUE(InitiateMultipartUpload(call, bucket_, key, initiated));
        // The first part is 5 MiB and the second is the rest, so the body must be longer than 5
        // MiB.
        const std::int64_t first = 5 * 1024 * 1024;
        const std::int64_t size = static_cast<std::int64_t>(body.size());
        std::vector<CompletedPart> parts;
        // Both parts are copied from the plain ".source" object, so the completed object has the
        // same bytes but a multipart ETag.
        for (const auto& [number, offset, length] :
             {std::tuple{1, std::int64_t{0}, first}, std::tuple{2, first, size - first}}) {
            CZymCopyRet copied;
            EXPECT_TRUE(UploadPartCopy(call, bucket_, key, bucket_, key + ".source", initiated.UploadId,
                                       number, offset, length, copied));
            parts.push_back({number, copied.ETag});
        }
        CZymRet completed;
        EXPECT_TRUE(CompleteMultipartUpload(call, bucket_, key, initiated.UploadId, completed, parts));
        HttpResponse response;
        CZymRet read;
        // The ETag is read from the object's response headers and its quotes are removed; a '-'
        // marks it as a multipart ETag.
        EXPECT_TRUE(ReadObject(call, bucket_, key, response, read));
        std::string etag = HeaderValueOf(response.headers, "etag");
        std::erase(etag, '"');
        EXPECT_NE(etag.find('-'), std::string::npos) << etag;
        return etag;
    }
    // The search runs on a lowercased copy, but the value is cut from the original headers, so its
    // case is kept. Matching "\n" plus name and ":" skips the status line. Example: "\r\nETag:
    // \"x\"\r\n" with "etag" starts after the colon, stops at the '\r', then loses its leading
    // space, giving "\"x\"".
    static std::string HeaderValueOf(const std::string& headers, const std::string& lowerName)
    {
        std::string lower = headers;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        const auto at = lower.find("\n" + lowerName + ":");
        if (at == std::string::npos) {
            return {};
        }
        const auto start = at + lowerName.size() + 2;
        std::string value = headers.substr(start, headers.find('\r', start) - start);
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }
    // Reads the whole log file back as written so far.
    std::string LogText()
    {
        std::ifstream in(log_.FilePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // An unreadable object yields a marker that never equals a body, so the comparison fails
    // instead of passing on empty bytes.
    std::string ObjectBytes(const std::string& key)
    {
        HttpResponse response;
        CZymRet reply;
        return ReadObject(LiveCall(), bucket_, key, response, reply) ? response.body
                                                                     : std::string("<unreadable>");
    }

    // The clock is declared before the log because the log is built from it, and members are built
    // in the order they are declared.
    ManualClock logClock_{0};
    Log log_{logClock_};
    std::string bucket_;
    std::unique_ptr<CTransferEngine> engine_;
    // Guards ends_, which the managers' callbacks update from other threads.
    std::mutex lock_;
    std::condition_variable endsChanged_;
    std::map<std::string, int> ends_;
};

// Each page action reaches a download while its task runs; the row must end with the object's
// bytes, finished, by its one task.
struct RunningDownloadAction
{
    const char* name;
    // The page action, sent while the row's task is running.
    std::function<void(CTransferEngine&, const TransferRow&)> act;
};

TEST_F(EngineRowsLive, PageActionsOnARunningDownloadLeaveItOneTask)
{
    const RunningDownloadAction cases[] = {
        {"start",
         [](CTransferEngine& e, const TransferRow& r) {
             e.StartDownloadItems({r.fullpath});
         }},
        {"start all",
         [](CTransferEngine& e, const TransferRow&) {
             e.StartEveryDownload();
         }},
        {"saveFile again",
         [](CTransferEngine& e, const TransferRow& r) {
             e.BeginAdding();
             e.Database().AddDownload(r);
             e.EndAdding();
         }},
    };
    int seed = 1;
    for (const RunningDownloadAction& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "running-" + std::to_string(seed) + ".bin";
        const std::string body = Bytes(3 * 1024 * 1024 + 17, seed++);
        // Slows the GETs of this key so the download is still running when the action arrives.
        FaultRule slow(R"({"method":"GET","bucket":")" + bucket_ + R"(","key":")" + key +
                       R"(","throttle_bps":1500000})");
        const TransferRow row = PutAndQueueDownload(key, body);
        // The action is sent only after bytes have arrived, so it always meets a running task.
        ASSERT_TRUE(WaitDownloadRunning(row));
        c.act(*engine_, row);
        ASSERT_TRUE(WaitDownloadSettled(row.fullpath));
        const auto stored = DownloadRow(row.fullpath);
        EXPECT_EQ(stored->status, kStatusFinished) << stored->errormsg;
        EXPECT_TRUE(ReadFile(row.fullpath) == body);
        EXPECT_TRUE(NoSideFiles(row.fullpath));
        // Exactly one end for the row: no second task was started for it.
        EXPECT_EQ(EndsOf(row), 1) << "tasks the row had";
    }
}

// The same for a multipart upload: a second task would run a second whole upload (or find the
// first one's upload gone and fail the finished row).
struct RunningUploadAction
{
    const char* name;
    std::function<void(CTransferEngine&, const std::string& bucket, const std::string& key,
                       const std::string& path)>
        act;
};

TEST_F(EngineRowsLive, PageActionsOnARunningMultipartUploadLeaveItOneTask)
{
    const RunningUploadAction cases[] = {
        {"start",
         [](CTransferEngine& e, const std::string& b, const std::string& k, const std::string&) {
             e.StartUploadItems({{b, k}});
         }},
        {"start all",
         [](CTransferEngine& e, const std::string&, const std::string&, const std::string&) {
             e.StartEveryUpload();
         }},
        {"addFile again",
         [](CTransferEngine& e, const std::string& b, const std::string& k, const std::string& path) {
             testing::QueueUploads(e, LiveCall().host, b, {{k, path}}, "too many");
         }},
    };
    int seed = 11;
    for (const RunningUploadAction& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "up-" + std::to_string(seed) + ".bin";
        const std::string path = Path("up-" + std::to_string(seed) + ".bin");
        // Over 11 MiB, more than two 5 MiB upload blocks, so the file goes as a multipart upload.
        const std::string body = Bytes(11 * 1024 * 1024 + 5, seed++);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << body;
        // Counts the POSTs with the "uploads" query for this key, that is, the starts of a
        // multipart upload; the 1 ms delay only lets the rule match.
        zymtest::CountedRule initiations(R"({"method":"POST","bucket":")" + bucket_ + R"(","key":")" + key +
                                         R"(","query":"uploads","delay_ms":1})");
        // Slows the part PUTs so the upload is still running when the action arrives.
        FaultRule slow(R"({"method":"PUT","bucket":")" + bucket_ + R"(","key":")" + key +
                       R"(","throttle_bps":3000000})");
        ASSERT_EQ(testing::QueueUploads(*engine_, LiveCall().host, bucket_, {{key, path}}, "too many"),
                  "{\"error\":0,\"message\":\"\"}");
        // Waits until the upload has begun, either with bytes sent or with its multipart start
        // seen.
        ASSERT_TRUE(WaitFor(
            [&] { return engine_->Uploads().LiveOffset(bucket_, key) > 0 || initiations.Seen() > 0; }));
        ASSERT_TRUE(WaitFor([&] { return engine_->Uploads().ActiveCount() == 1; }));
        // The action arrives while exactly one upload task is active.
        c.act(*engine_, bucket_, key, path);
        ASSERT_TRUE(WaitFor([&] {
            const auto row = UploadRow(key);
            return row && (row->status == kStatusFinished || row->status == kStatusFailed) &&
                   engine_->Uploads().ActiveCount() == 0;
        }));
        const auto stored = UploadRow(key);
        EXPECT_EQ(stored->status, kStatusFinished) << stored->errormsg;
        EXPECT_TRUE(ObjectBytes(key) == body);
        // One multipart start in total: the action did not begin a second whole upload.
        EXPECT_EQ(initiations.Seen(), 1) << "multipart uploads started";
        // A row carrying only the fields the ends counter keys on.
        TransferRow named;
        named.bucket = bucket_;
        named.object = key;
        named.fullpath = path;
        EXPECT_EQ(EndsOf(named), 1) << "tasks the row had";
    }
}

// The object is replaced by other bytes of the same size while its row is queued, stopped or
// running. The download must end with exactly the new object (never a mix of both), under its
// new ETag, with a log line; a plain-MD5 row no longer fails its check forever.
struct VersionCase
{
    const char* name;
    bool multipart;
    // When the object is replaced: before the row first runs, between a stop and a restart, or
    // during the download.
    enum When
    {
        AfterQueueing,
        BetweenStopAndStart,
        WhileRunning,
    } when;
};

TEST_F(EngineRowsLive, AnObjectReplacedMidWayIsFetchedWholeInItsNewVersion)
{
    const VersionCase cases[] = {
        {"plain MD5, replaced after queueing", false, VersionCase::AfterQueueing},
        {"multipart, replaced between stop and start", true, VersionCase::BetweenStopAndStart},
        {"multipart, replaced while running", true, VersionCase::WhileRunning},
        {"plain MD5, replaced while running", false, VersionCase::WhileRunning},
    };
    unsigned seed = 40;
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "version-" + std::to_string(seed) + ".bin";
        const std::size_t size = 10 * 1024 * 1024 + 333;
        const std::string before = Bytes(size, seed++);
        const std::string after = Bytes(size, seed++);
        // Stores a new version of the object and returns its ETag: the service's multipart ETag,
        // or the MD5 computed here for a plain put.
        const auto put = [&](const std::string& body) {
            if (c.multipart) {
                return PutMultipart(key, body);
            }
            CZymRet reply;
            EXPECT_TRUE(PutObject(LiveCall(), bucket_, key, body, {}, reply));
            return HexLower(Md5(body));
        };
        const std::string oldEtag = put(before);
        // Held in an optional so the throttle can be lifted once the object has been replaced,
        // letting the rest arrive quickly.
        std::optional<FaultRule> slow;
        slow.emplace(R"({"method":"GET","bucket":")" + bucket_ + R"(","key":")" + key +
                     R"(","throttle_bps":400000})");
        TransferRow row;
        row.key = oldEtag;
        row.host = LiveCall().host;
        row.bucket = bucket_;
        row.object = key;
        row.fullpath = Path("down/" + key);
        row.filesize = static_cast<std::int64_t>(size);
        // The after-queueing case is queued stopped, so nothing fetches the old version before it
        // is replaced; it is started explicitly.
        row.status = c.when == VersionCase::AfterQueueing ? kStatusStopped : kStatusWaiting;
        Requeue(row);
        if (c.when == VersionCase::AfterQueueing) {
            put(after);
            engine_->StartDownloadItems({row.fullpath});
        } else {
            // More than 1 MiB must have arrived first, so a resume would have old bytes it could
            // wrongly keep.
            ASSERT_TRUE(WaitFor([&] { return engine_->Downloads().LiveOffset(bucket_, key) > 1024 * 1024; }));
            if (c.when == VersionCase::BetweenStopAndStart) {
                // The stop leaves data and progress files from the old version; the restart must
                // not mix them with the new object.
                engine_->StopDownloadItems({row.fullpath});
                put(after);
                engine_->StartDownloadItems({row.fullpath});
            } else {
                put(after);
            }
        }
        slow.reset();
        ASSERT_TRUE(WaitDownloadSettled(row.fullpath));
        const auto stored = DownloadRow(row.fullpath);
        EXPECT_EQ(stored->status, kStatusFinished) << stored->errormsg;
        const std::string got = ReadFile(row.fullpath);
        // While running, a loaded machine may finish the download before the new object is
        // stored: the old object whole is right then too. Never a mix of both.
        if (c.when == VersionCase::WhileRunning && got == before) {
            // The old object arrived whole before the replacement, so the row keeps the old ETag.
            EXPECT_EQ(stored->key, oldEtag);
            EXPECT_TRUE(NoSideFiles(row.fullpath));
            continue;
        }
        EXPECT_TRUE(got == after) << "the file holds the new object whole";
        // The row now carries the new version's ETag, and the change is logged for this bucket and
        // key.
        EXPECT_NE(stored->key, oldEtag);
        EXPECT_NE(LogText().find("[download][" + bucket_ + "|" + key + "][the object changed on the service"),
                  std::string::npos);
        EXPECT_TRUE(NoSideFiles(row.fullpath));
    }
}

// Rows of an earlier run (waiting again after a log-in) keep their data and progress files
// until they are deleted: deleting all rows, or the rows of a deleted bucket, removes them.
struct DeleteCase
{
    const char* name;
    std::function<void(CTransferEngine&, const std::string& bucket)> act;
};

TEST_F(EngineRowsLive, DeletedRowsOfAnEarlierRunTakeTheirFilesAlong)
{
    const DeleteCase cases[] = {
        {"delete all",
         [](CTransferEngine& e, const std::string&) {
             e.DeleteEveryDownload();
         }},
        {"deleted bucket",
         [](CTransferEngine& e, const std::string& bucket) {
             e.DiscardBucket(bucket);
         }},
    };
    unsigned seed = 60;
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        {
            // Slows every GET in the bucket so the downloads have progress files but have not
            // finished.
            FaultRule slow(R"({"method":"GET","bucket":")" + bucket_ + R"(","throttle_bps":60000})");
            for (int i = 0; i < 3; ++i) {
                const std::string key = "earlier-" + std::to_string(seed) + ".bin";
                paths.push_back(PutAndQueueDownload(key, Bytes(2 * 1024 * 1024, seed++)).fullpath);
            }
            // Waits until each of the three rows has a progress file on disk.
            ASSERT_TRUE(WaitFor([&] {
                return std::all_of(paths.begin(), paths.end(),
                                   [](const std::string& p) { return Exists(ProgressFilePath(p)); });
            }));
            // The program ends with the rows running; the next log-in makes them waiting again
            // and nothing runs them before the delete.
            engine_->Conditions().SetPageLoaded(false);
            // Stops the tasks; the raw update then marks every row with status 1, which the check
            // below reads as waiting, and the reopen reads the queue as a new log-in would.
            engine_->StopEveryDownload();
            ASSERT_TRUE(engine_->Database().ExecBoth("update Download set status=1;"));
            ASSERT_TRUE(engine_->Database().Open(Path("queue.db"), false));
        }
        for (const std::string& p : paths) {
            // Before the delete, each row is waiting and still has its data file.
            ASSERT_TRUE(Exists(DataFilePath(p)));
            ASSERT_EQ(DownloadRow(p)->status, kStatusWaiting);
        }
        c.act(*engine_, bucket_);
        for (const std::string& p : paths) {
            EXPECT_TRUE(NoSideFiles(p)) << p;
            // Deleting removed each row from the queue along with its leftover files.
            EXPECT_FALSE(DownloadRow(p));
        }
        // The page is marked loaded again for the next case.
        engine_->Conditions().SetPageLoaded(true);
    }
}

} // namespace
} // namespace zym

namespace zym {
namespace {

// A multipart upload stopped with parts on the service is deleted, deleted with all rows, or
// queued again (which sends the file anew): nothing resumes its upload any more, so its
// part-info file goes and the service holds no unfinished upload of the key afterwards.
struct AbandonCase
{
    const char* name;
    std::function<void(CTransferEngine&, const std::string& bucket, const std::string& key,
                       const std::string& path)>
        act;
    // True when the action queues the file again, so the row must finish with the file's bytes
    // instead of disappearing.
    bool queuedAgain;
};

TEST_F(EngineRowsLive, AStoppedMultipartUploadDeletedOrQueuedAgainLeavesNoUploadBehind)
{
    const AbandonCase cases[] = {
        {"delete",
         [](CTransferEngine& e, const std::string& b, const std::string& k, const std::string&) {
             e.DeleteUploadItems({{b, k}});
         },
         false},
        {"delete all",
         [](CTransferEngine& e, const std::string&, const std::string&, const std::string&) {
             e.DeleteEveryUpload();
         },
         false},
        {"addFile again",
         [](CTransferEngine& e, const std::string& b, const std::string& k, const std::string& path) {
             EXPECT_EQ(testing::QueueUploads(e, LiveCall().host, b, {{k, path}}, "too many"),
                       "{\"error\":0,\"message\":\"\"}");
         },
         true},
    };
    // Lists the bucket's unfinished multipart uploads on the service and keeps the upload ids of
    // this key.
    const auto openUploads = [&](const std::string& key) {
        CZymListMultipartUploadRet list;
        EXPECT_TRUE(ListMultipartUploads(LiveCall(), bucket_, list));
        std::vector<std::string> ids;
        for (const UploadEntry& entry : list.Uploads) {
            if (entry.Key == key) {
                ids.push_back(entry.UploadId);
            }
        }
        return ids;
    };
    // The part-info folder under the data folder the engine's services were given.
    const std::string partInfoFolder = CUploadTask::PartInfoFolder(Path("data"));
    int seed = 80;
    for (const AbandonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "abandon-" + std::to_string(seed) + ".bin";
        const std::string path = Path("abandon-" + std::to_string(seed) + ".bin");
        const std::string body = Bytes(11 * 1024 * 1024 + 5, seed++);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << body;
        std::string uploadId;
        {
            // Slows the part PUTs so the upload can be stopped partway.
            FaultRule slow(R"({"method":"PUT","bucket":")" + bucket_ + R"(","key":")" + key +
                           R"(","throttle_bps":2000000})");
            ASSERT_EQ(testing::QueueUploads(*engine_, LiveCall().host, bucket_, {{key, path}}, "too many"),
                      "{\"error\":0,\"message\":\"\"}");
            // Stopped once a part is confirmed and recorded.
            ASSERT_TRUE(WaitFor([&] {
                const auto row = UploadRow(key);
                uploadId = row ? row->uploadid : std::string();
                return !uploadId.empty() && Exists(partInfoFolder + "/" + PartInfoName(uploadId));
            }));
            engine_->StopUploadItems({{bucket_, key}});
        }
        // Before the action: the row is stopped, still holds its upload id, and that one upload is
        // open on the service.
        ASSERT_EQ(UploadRow(key)->status, kStatusStopped);
        ASSERT_EQ(UploadRow(key)->uploadid, uploadId);
        ASSERT_EQ(openUploads(key), std::vector<std::string>{uploadId});

        c.act(*engine_, bucket_, key, path);
        if (c.queuedAgain) {
            ASSERT_TRUE(WaitFor([&] {
                const auto row = UploadRow(key);
                return row && (row->status == kStatusFinished || row->status == kStatusFailed) &&
                       engine_->Uploads().ActiveCount() == 0;
            }));
            EXPECT_EQ(UploadRow(key)->status, kStatusFinished) << UploadRow(key)->errormsg;
            EXPECT_TRUE(ObjectBytes(key) == body);
        } else {
            EXPECT_FALSE(UploadRow(key));
        }
        // Whatever the action, the old upload's part-info file is gone and no unfinished upload of
        // the key is left on the service.
        EXPECT_FALSE(Exists(partInfoFolder + "/" + PartInfoName(uploadId)))
            << "part-info file of " << uploadId;
        EXPECT_TRUE(openUploads(key).empty()) << "unfinished uploads of the key on the service";
    }
}

} // namespace
} // namespace zym
