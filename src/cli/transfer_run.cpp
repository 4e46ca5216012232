/*
 * Runs queued uploads and downloads for one account through the transfer engine, with a queue
 * database kept per account under the data folder. Open takes an exclusive file lock so only one
 * run of an account uses that queue at a time, builds the engine and records which transfers are
 * already queued. BeginAdding, the Queue methods and EndAdding add rows inside batched
 * transactions. Run starts the engine and reports progress about once a second until nothing is
 * waiting or running, or an interrupt is requested. It then removes finished rows and returns the
 * counts. Task-end callbacks on engine threads update the shared State under its mutex.
 */
#include "transfer_run.h"

#include "app/log.h"
#include "app/settings_store.h"
#include "interrupt.h"
#include "platform/digest.h"
#include "platform/folders.h"
#include "store/trans_database.h"
#include "transfer/engine_services.h"
#include "transfer/transfer_engine.h"
#include "transfer/upload_task_factory.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zym::cli {

std::string CliDataFolder()
{
    return DataFolder() + "/cli";
}

// Written by task-end callbacks on engine threads and read by Run's loop, so each access holds
// `lock`.
struct TransferRun::State
{
    std::mutex lock;
    RunSummary summary;
    std::int64_t finishedBytes = 0;
};

TransferRun::TransferRun(Context& context, Output& output, RunLimits limits)
    : context_(context), output_(output), limits_(limits), state_(std::make_unique<State>())
{}

TransferRun::~TransferRun()
{
    // Stops the engine and calls ResetRunning as Run does at its end, so a run left early leaves
    // the queue the same way.
    if (engine_) {
        engine_->Stop();
        engine_->Database().ResetRunning();
    }
    // The engine works on the queue that lock_ guards, so it is destroyed while the lock is still
    // held.
    engine_.reset(); // before the lock goes with lock_
}

bool TransferRun::Open(std::string& error)
{
    // The access key id names the folder; keep it a plain file name whatever it holds.
    const std::string folder = CliDataFolder() + "/" + Sha1Hex(context_.keys.id).substr(0, 16);
    // The folder name is 16 hex digits, so it is the same for the same key id on every run.
    if (!MakeFolders(folder)) {
        error = "cannot create " + folder;
        return false;
    }
    lock_ = UniqueFd(::open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock_) {
        error = "cannot open " + folder + "/lock: " + std::strerror(errno);
        return false;
    }
    // A non-blocking attempt comes first so the user is told before the blocking wait. The lock
    // lasts as long as lock_ stays open.
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        output_.Emit("waiting", "waiting for another zym run of this account to end", {});
        if (::flock(lock_.get(), LOCK_EX) != 0) {
            error = std::string("cannot lock the queue: ") + std::strerror(errno);
            return false;
        }
    }
    log_ = std::make_unique<Log>();
    log_->OpenLog(CliDataFolder() + "/log");
    const SettingsStore settings;
    TaskServices services;
    services.log = log_.get();
    const AccessKeys keys = context_.keys;
    // The keys are captured by value because Open's locals end when it returns. Each call uses the
    // row's own host.
    services.serviceCall = [keys](const TransferRow& row) {
        ServiceCall call;
        call.keys = keys;
        call.host = row.host;
        return call;
    };
    // The setting is read anew on each call, not once here.
    services.verifyDownloads = [] {
        return VerifyDownloads(SettingsStore());
    };
    services.dataFolder = folder;
    services.uploadBlockSize = limits_.partSize;
    engine_ = std::make_unique<CTransferEngine>(services, &MakeUploadTask);
    if (!engine_->OpenUser(folder + "/transdb.db", settings)) {
        error = "cannot open the transfer queue " + folder + "/transdb.db";
        return false;
    }
    // A positive transfer or connection limit applies to both directions; 0 or less falls back to
    // each direction's stored setting.
    engine_->SetLimits(limits_.transfers > 0 ? limits_.transfers : settings.DownloadMax(),
                       limits_.connections > 0 ? limits_.connections : settings.DownloadPeerMax(),
                       limits_.transfers > 0 ? limits_.transfers : settings.UploadMax(),
                       limits_.connections > 0 ? limits_.connections : settings.UploadPeerMax());
    // Downloads are remembered by local path and uploads by row key, matching what QueuedDownload
    // and QueuedUpload test. Finished rows do not count as queued.
    for (const auto& row : Rows(false)) {
        if (row.status != kStatusFinished) {
            queuedDownloads_.insert(row.fullpath);
        }
    }
    for (const auto& row : Rows(true)) {
        if (row.status != kStatusFinished) {
            queuedUploads_.insert(row.key);
        }
    }
    return true;
}

std::vector<TransferRow> TransferRun::Rows(bool uploads)
{
    std::vector<TransferRow> rows;
    if (uploads) {
        engine_->Database().ListUploads(-1, -1, rows);
    } else {
        engine_->Database().ListDownloads(-1, -1, rows);
    }
    return rows;
}

void TransferRun::BeginAdding()
{
    engine_->BeginAdding();
    engine_->Database().BeginTransaction();
    pending_ = 0;
}

void TransferRun::Flush()
{
    // Commits and reopens the transaction after every 1000 added rows; EndAdding commits the rest.
    if (++pending_ >= 1000) {
        engine_->Database().CommitTransaction();
        engine_->Database().BeginTransaction();
        pending_ = 0;
    }
}

void TransferRun::EndAdding()
{
    engine_->Database().CommitTransaction();
    engine_->EndAdding();
}

bool TransferRun::QueuedDownload(const std::string& path) const
{
    return queuedDownloads_.count(path) > 0;
}

bool TransferRun::QueuedUpload(const std::string& bucket, const std::string& object) const
{
    // Upload rows are keyed by the SHA-1 of bucket and object joined with no separator, the same
    // key QueueUpload stores.
    return queuedUploads_.count(Sha1Hex(bucket + object)) > 0;
}

void TransferRun::QueueUpload(const std::string& bucket, const std::string& object, const std::string& path,
                              std::int64_t size, std::int64_t mtime)
{
    if (QueuedUpload(bucket, object)) {
        return; // its multipart upload and confirmed parts go on
    }
    TransferRow row;
    row.key = Sha1Hex(bucket + object);
    row.host = context_.CallFor(bucket).host;
    row.bucket = bucket;
    row.object = object;
    row.fullpath = path;
    row.filesize = size;
    row.last = mtime;
    row.status = kStatusWaiting;
    engine_->Database().AddUpload(row);
    queuedUploads_.insert(row.key);
    Flush();
}

void TransferRun::QueueDownload(const std::string& bucket, const std::string& object, const std::string& path,
                                std::int64_t size, const std::string& etag)
{
    if (QueuedDownload(path)) {
        return; // its progress file says what is stored
    }
    TransferRow row;
    // A download row's key is the object's ETag, while QueuedDownload matches on the local path.
    row.key = etag;
    row.host = context_.CallFor(bucket).host;
    row.bucket = bucket;
    row.object = object;
    row.fullpath = path;
    row.filesize = size;
    row.status = kStatusWaiting;
    engine_->Database().AddDownload(row);
    queuedDownloads_.insert(path);
    Flush();
}

std::int64_t TransferRun::Remaining()
{
    std::int64_t count = 0;
    // Counts waiting and running rows in both tables; a failed query adds nothing.
    for (const char* table : {"Download", "Upload"}) {
        SQLiteRecordSet rs;
        if (engine_->Database().Mirror().Query(
                std::string("select count(*) from ") + table + " where status=? or status=?;",
                {std::int64_t{kStatusWaiting}, std::int64_t{kStatusRunning}}, rs) &&
            rs.NextRow()) {
            count += rs.GetInt64(0);
        }
    }
    return count;
}

RunSummary TransferRun::Run()
{
    // The totals cover only rows that are waiting or running when Run starts.
    std::int64_t total = 0, filesTotal = 0;
    for (const bool uploads : {false, true}) {
        for (const auto& row : Rows(uploads)) {
            if (row.status == kStatusWaiting || row.status == kStatusRunning) {
                total += row.filesize;
                ++filesTotal;
            }
        }
    }
    // Makes one callback per direction. It runs on engine threads when a task ends, updates the
    // summary under the lock, then reports outside the lock.
    auto onEnded = [this](bool upload) {
        return [this, upload](const CTaskManagerBase::TaskEnd& end) {
            const TransferRow& row = end.row;
            const std::string name = upload
                                         ? row.fullpath + " -> zym://" + row.bucket + "/" + row.object
                                         : "zym://" + row.bucket + "/" + row.object + " -> " + row.fullpath;
            {
                std::lock_guard g(state_->lock);
                // Outcomes other than Finished and Failed are counted in neither field and print
                // nothing.
                if (end.result.outcome == TaskOutcome::Finished) {
                    ++state_->summary.finished;
                    state_->finishedBytes += row.filesize;
                    state_->summary.finishedRows.push_back(row);
                } else if (end.result.outcome == TaskOutcome::Failed) {
                    ++state_->summary.failed;
                }
            }
            const Fields fields{{"direction", std::string(upload ? "upload" : "download")},
                                {"bucket", row.bucket},
                                {"key", row.object},
                                {"path", row.fullpath},
                                {"size", row.filesize}};
            if (end.result.outcome == TaskOutcome::Finished) {
                output_.Emit("done", (upload ? "upload: " : "download: ") + name, fields);
            } else if (end.result.outcome == TaskOutcome::Failed) {
                Fields failed = fields;
                failed.emplace_back("reason", end.result.errormsg);
                output_.Error("failed: " + name + ": " + end.result.errormsg, failed);
            }
            // Wakes Run's loop so it checks at once whether work remains.
            NotifyChange();
        };
    };
    engine_->Downloads().OnTaskEnded(onEnded(false));
    engine_->Uploads().OnTaskEnded(onEnded(true));

    const auto start = std::chrono::steady_clock::now();
    engine_->Start();
    StartConditions& conditions = engine_->Conditions();
    // All three start conditions are set true here, because the command line has no window, login
    // or page of its own to wait for.
    conditions.SetMainWindowReady(true);
    conditions.SetLoggedIn(true);
    conditions.SetPageLoaded(true);
    auto lastReport = start;
    for (;;) {
        // Returns early on NotifyChange, otherwise after one second.
        WaitForChange(std::chrono::milliseconds(1000));
        if (InterruptRequested()) {
            break;
        }
        // The run ends only when the queue has nothing waiting or running and neither manager has
        // an active task.
        const bool busy =
            Remaining() > 0 || engine_->Downloads().ActiveCount() > 0 || engine_->Uploads().ActiveCount() > 0;
        if (!busy) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        // Progress is drawn at most every 900 ms, so wakeups from ended tasks do not redraw faster
        // than about once a second.
        if (now - lastReport < std::chrono::milliseconds(900)) {
            continue;
        }
        lastReport = now;
        std::vector<LiveTransfer> running;
        std::int64_t live = 0;
        for (const bool upload : {false, true}) {
            CTaskManagerBase& manager = upload ? static_cast<CTaskManagerBase&>(engine_->Uploads())
                                               : static_cast<CTaskManagerBase&>(engine_->Downloads());
            for (const auto& row : manager.SnapshotTasks()) {
                // Uploads show the object name and downloads the local path. offset is the bytes
                // done so far of a running task.
                running.push_back({upload ? row.object : row.fullpath, row.offset, row.filesize, row.speed});
                live += row.offset;
            }
        }
        std::int64_t done = 0, files = 0;
        {
            std::lock_guard g(state_->lock);
            done = state_->finishedBytes + live;
            files = state_->summary.finished + state_->summary.failed;
        }
        const std::int64_t rate = engine_->Downloads().TotalSpeed() + engine_->Uploads().TotalSpeed();
        // done is capped at total so the block never shows more than the total counted at start.
        output_.Progress(running, std::min(done, total), total, rate, files, filesTotal);
    }
    // Read before Stop so the summary records whether the loop ended on an interrupt.
    const bool interrupted = InterruptRequested();
    engine_->Stop();
    engine_->Database().ResetRunning();
    output_.EndProgress();
    // Finished rows have nothing left to resume.
    engine_->Database().DeleteFinishedDownloads();
    engine_->Database().DeleteFinishedUploads();
    // Held so that no late callback changes the summary while it is copied out.
    std::lock_guard g(state_->lock);
    state_->summary.interrupted = interrupted;
    return state_->summary;
}

void TransferRun::Clear()
{
    // Temporary files of the downloads and the multipart uploads on the service go with the rows.
    engine_->DeleteEveryDownload();
    engine_->DeleteEveryUpload();
}

} // namespace zym::cli
