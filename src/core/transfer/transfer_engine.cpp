#include "transfer/transfer_engine.h"

#include "app/log.h"
#include "app/settings_store.h"
#include "platform/digest.h"
#include "platform/large_blocks.h"
#include "transfer/download_files.h"
#include "transfer/download_task.h"
#include "transfer/upload_part_info.h"
#include "transfer/upload_task.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace zym {

namespace {

TaskServices WithRules(TaskServices services, CTransferEngine* engine)
{
    if (!services.callbackRule) {
        services.callbackRule = [engine](const std::string& bucket) {
            return engine->Rule(bucket);
        };
    }
    return services;
}

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The service takes parts of 5 MiB or more, while tests want small download ranges.
TaskServices ForUploads(TaskServices services)
{
    if (services.uploadBlockSize > 0) {
        services.blockSize = services.uploadBlockSize;
    }
    return services;
}

} // namespace

CTransferEngine::CTransferEngine(TaskServices services, TransferTaskFactory uploadFactory)
    : ownConditions_(std::make_unique<StartConditions>()), conditions_(*ownConditions_),
      database_(services.clock), services_(WithRules(std::move(services), this)),
      downloads_(database_, conditions_, pool_, &MakeDownloadTask, services_),
      uploads_(database_, conditions_, pool_, std::move(uploadFactory), ForUploads(services_))
{}

CTransferEngine::CTransferEngine(StartConditions& conditions, TaskServices services,
                                 TransferTaskFactory uploadFactory)
    : conditions_(conditions), database_(services.clock), services_(WithRules(std::move(services), this)),
      downloads_(database_, conditions_, pool_, &MakeDownloadTask, services_),
      uploads_(database_, conditions_, pool_, std::move(uploadFactory), ForUploads(services_))
{}

CTransferEngine::~CTransferEngine()
{
    Stop();
}

bool CTransferEngine::Start()
{
    ReturnLargeBlocksToSystem();
    if (!pool_.Running() && !pool_.Start(kPoolThreads)) {
        return false;
    }
    // Both schedulers, or the engine reports that it could not start (nothing ends the program).
    const bool downloads = downloads_.Start();
    const bool uploads = uploads_.Start();
    return downloads && uploads;
}

void CTransferEngine::Stop()
{
    downloads_.StopManager();
    uploads_.StopManager();
    pool_.Stop();
}

bool CTransferEngine::OpenUser(const std::string& databasePath, const SettingsStore& settings)
{
    CreateParentFolders(databasePath);
    downloads_.SetTaskMax(settings.DownloadMax());
    uploads_.SetTaskMax(settings.UploadMax());
    downloads_.SetPeerMax(settings.DownloadPeerMax());
    uploads_.SetPeerMax(settings.UploadPeerMax());
    SetRateLimits(settings.DownloadLimit(), settings.UploadLimit());
    if (database_.IsOpen() && database_.Path() == databasePath) {
        // A second log-in of the account in this process: its queue is open and its tasks run.
        // Opening it again would put their rows back to waiting beside the running tasks.
        downloads_.Wake();
        uploads_.Wake();
        return true;
    }
    bool opened = false;
    {
        // Another account's queue: the first account's tasks end first (keeping their files;
        // their rows stay running in its queue and resume at its next log-in), so none of them
        // writes into the new queue. Told before and again under the transaction lock, where no
        // fill pass can start one in between.
        downloads_.CancelAll(false);
        uploads_.CancelAll(false);
        std::lock_guard transaction(conditions_.TransactionLock());
        downloads_.CancelAll(false);
        uploads_.CancelAll(false);
        opened = database_.Open(databasePath, true);
    }
    if (!opened && services_.log != nullptr) {
        // Locked by another process, not a file, a folder that cannot be written: the page
        // answers "no queue" to every queueing until the next log-in.
        services_.log->WriteLog("[transdb][" + databasePath + "][the queue could not be opened: " +
                                    database_.FailureText() + "; nothing can be queued]",
                                true);
    }
    if (database_.Repair() != DatabaseRepair::None && services_.log != nullptr) {
        services_.log->WriteLog(
            RepairLogLine("transdb", databasePath, database_.Repair(), database_.DamageCode(), "the queue"),
            true);
    }
    if (database_.FoundBlank() && services_.log != nullptr) {
        services_.log->WriteLog(
            "[transdb][" + databasePath +
                "][the queue file held no transfer tables (empty or another program's); the "
                "queue starts empty]",
            true);
    }
    if (database_.FoundBlank() || database_.Repair() != DatabaseRepair::None) {
        ListOrphanedDownloads();
    }
    RemoveFinishedLeftovers();
    {
        std::lock_guard g(rulesLock_);
        rules_ = opened ? database_.LoadRules() : std::vector<CallbackRule>{};
    }
    downloads_.Wake();
    uploads_.Wake();
    return opened;
}

void CTransferEngine::ListOrphanedDownloads()
{
    if (services_.log == nullptr) {
        return;
    }
    // The rows of the queue that was lost are unknown; the copy names the folders they used.
    // Files there that no row owns now are listed for the user, not removed: another account's
    // queue may own them.
    std::set<std::string> folders;
    for (const std::string& path : database_.BackupDownloadPaths()) {
        folders.insert(std::filesystem::path(path).parent_path().string());
    }
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            const auto at = name.find(kDownloadSuffix);
            if (at == std::string::npos || !entry.is_regular_file(ec)) {
                continue;
            }
            const std::string target = folder + "/" + name.substr(0, at);
            if (database_.QueuedDownload(target)) {
                continue;
            }
            services_.log->WriteLog("[transdb][" + entry.path().string() +
                                        "][left by a download the queue no longer holds; no row owns it]",
                                    true);
        }
    }
}

void CTransferEngine::RemoveFinishedLeftovers()
{
    // The rows are gone now, so nothing else would ever remove these files.
    const DroppedFinishedRows& dropped = database_.DroppedFinished();
    for (const std::string& fullpath : dropped.downloadPaths) {
        DeleteTempFiles(fullpath);
    }
    const std::string folder = CUploadTask::PartInfoFolder(services_.dataFolder);
    for (const std::string& uploadId : dropped.uploadIds) {
        RemovePartInfo(folder + "/" + PartInfoName(uploadId));
    }
}

void CTransferEngine::BeginAdding()
{
    conditions_.BeginAdding();
}

void CTransferEngine::EndAdding()
{
    conditions_.EndAdding();
}

// Every list operation writes its rows in one transaction under the transaction lock, where no
// fill pass can start a task. The operations that stop tasks tell them all together before they
// take the lock (not under it, which would hold every fill pass and queueing meanwhile), and
// again under it, so a task started in between is stopped as well: no row is left "running"
// without a task, and none keeps transferring after it was stopped or deleted.
void CTransferEngine::StartDownloadItems(const std::vector<std::string>& fullpaths)
{
    {
        std::lock_guard transaction(conditions_.TransactionLock());
        database_.BeginTransaction();
        for (const auto& path : fullpaths) {
            database_.StartDownload(path);
        }
        database_.CommitTransaction();
    }
    downloads_.Wake();
}

void CTransferEngine::StartEveryDownload()
{
    {
        std::lock_guard transaction(conditions_.TransactionLock());
        database_.BeginTransaction();
        database_.StartAllDownloads();
        database_.CommitTransaction();
    }
    downloads_.Wake();
}

void CTransferEngine::StopDownloadItems(const std::vector<std::string>& fullpaths)
{
    downloads_.CancelByPaths(fullpaths, false);
    std::lock_guard transaction(conditions_.TransactionLock());
    database_.BeginTransaction();
    for (const auto& path : fullpaths) {
        database_.StopDownload(path);
    }
    downloads_.CancelByPaths(fullpaths, false);
    database_.CommitTransaction();
}

void CTransferEngine::StopEveryDownload()
{
    downloads_.CancelAll(false);
    std::lock_guard transaction(conditions_.TransactionLock());
    database_.BeginTransaction();
    downloads_.CancelAll(false);
    database_.StopAllDownloads();
    database_.CommitTransaction();
}

void CTransferEngine::DeleteDownloadItems(const std::vector<std::string>& fullpaths)
{
    downloads_.CancelByPaths(fullpaths, true);
    std::lock_guard transaction(conditions_.TransactionLock());
    database_.BeginTransaction();
    downloads_.CancelByPaths(fullpaths, true);
    for (const auto& path : fullpaths) {
        DeleteTempFiles(path);
        database_.DeleteDownload(path);
    }
    database_.CommitTransaction();
}

void CTransferEngine::DeleteEveryDownload()
{
    downloads_.CancelAll(true);
    {
        std::lock_guard transaction(conditions_.TransactionLock());
        database_.BeginTransaction();
        downloads_.CancelAll(true);
        // Every unfinished row takes its files with it, whether it ran in this session or not
        // (a row reset at log-in keeps the data file of an earlier run).
        const std::vector<std::string> unfinished = database_.UnfinishedDownloadPaths({});
        database_.DeleteAllDownloads();
        // Under the lock: a row queued again at once (and its new task) must never lose the
        // files it makes to this deletion.
        DeleteTempFilesOf(unfinished);
        database_.CommitTransaction();
    }
}

void CTransferEngine::StartUploadItems(const std::vector<std::pair<std::string, std::string>>& objects)
{
    {
        std::lock_guard transaction(conditions_.TransactionLock());
        database_.BeginTransaction();
        for (const auto& [bucket, object] : objects) {
            database_.StartUpload(bucket, object);
        }
        database_.CommitTransaction();
    }
    uploads_.Wake();
}

void CTransferEngine::StartEveryUpload()
{
    {
        std::lock_guard transaction(conditions_.TransactionLock());
        database_.BeginTransaction();
        database_.StartAllUploads();
        database_.CommitTransaction();
    }
    uploads_.Wake();
}

void CTransferEngine::StopUploadItems(const std::vector<std::pair<std::string, std::string>>& objects)
{
    uploads_.CancelByObjects(objects, false);
    std::lock_guard transaction(conditions_.TransactionLock());
    database_.BeginTransaction();
    for (const auto& [bucket, object] : objects) {
        database_.StopUpload(bucket, object);
    }
    uploads_.CancelByObjects(objects, false);
    database_.CommitTransaction();
}

void CTransferEngine::StopEveryUpload()
{
    uploads_.CancelAll(false);
    std::lock_guard transaction(conditions_.TransactionLock());
    database_.BeginTransaction();
    uploads_.CancelAll(false);
    database_.StopAllUploads();
    database_.CommitTransaction();
}

void CTransferEngine::RemovePartInfoOf(const std::vector<TransferRow>& rows)
{
    // The part-info files name parts of uploads that are gone either way. They go before the
    // rows' change is committed: a kill in between then leaves a row whose upload is sent again
    // from its first part, never a file that no row names.
    const std::string folder = CUploadTask::PartInfoFolder(services_.dataFolder);
    for (const TransferRow& row : rows) {
        RemovePartInfo(folder + "/" + PartInfoName(row.uploadid));
    }
}

void CTransferEngine::AbortOnService(const std::vector<TransferRow>& rows, const CancelTokenPtr& cancel)
{
    if (!services_.serviceCall) {
        return;
    }
    for (const TransferRow& row : rows) {
        ServiceCall call = services_.serviceCall(row);
        if (cancel) {
            call.cancel = cancel;
        }
        CZymRet reply;
        AbortMultipartUpload(call, row.bucket, row.object, row.uploadid, reply);
    }
}

void CTransferEngine::DeleteUploadItems(const std::vector<std::pair<std::string, std::string>>& objects)
{
    uploads_.CancelByObjects(objects, true);
    std::vector<TransferRow> open;
    {
        std::lock_guard transaction(conditions_.TransactionLock());
        database_.BeginTransaction();
        uploads_.CancelByObjects(objects, true);
        for (const auto& [bucket, object] : objects) {
            for (TransferRow& row : database_.UploadsWithIdOf(bucket, object)) {
                open.push_back(std::move(row));
            }
            database_.DeleteUpload(bucket, object);
        }
        RemovePartInfoOf(open);
        database_.CommitTransaction();
    }
    // The rows are gone, so nothing resumes these uploads: the service is told after the lock.
    AbortOnService(open, nullptr);
}

namespace {

// Aborts multipart uploads on the transfer pool, so a queueing never waits for the service.
class AbortUploadsJob : public CBaseTask
{
public:
    explicit AbortUploadsJob(std::function<void(const CancelTokenPtr&)> abort) : abort_(std::move(abort)) {}
    void Run() override { abort_(StopToken()); }

private:
    std::function<void(const CancelTokenPtr&)> abort_;
};

} // namespace

void CTransferEngine::UploadsReplaced(const std::vector<TransferRow>& rows)
{
    RemovePartInfoOf(rows);
    auto abort = [this, rows](const CancelTokenPtr& cancel) {
        AbortOnService(rows, cancel);
    };
    if (!pool_.Running() || !pool_.Post(std::make_unique<AbortUploadsJob>(abort))) {
        abort(nullptr); // no pool (an engine that was never started): at once
    }
}

void CTransferEngine::DeleteEveryUpload()
{
    uploads_.CancelAll(true);
    std::vector<TransferRow> open;
    {
        std::lock_guard transaction(conditions_.TransactionLock());
        database_.BeginTransaction();
        uploads_.CancelAll(true);
        open = database_.UnfinishedUploadsWithId();
        database_.DeleteAllUploads();
        RemovePartInfoOf(open);
        database_.CommitTransaction();
    }
    AbortOnService(open, nullptr);
}

void CTransferEngine::DiscardBucket(const std::string& bucket)
{
    uploads_.CancelBucket(bucket);
    downloads_.CancelBucket(bucket);
    std::vector<TransferRow> open;
    {
        std::lock_guard transaction(conditions_.TransactionLock());
        database_.BeginTransaction();
        uploads_.CancelBucket(bucket);
        downloads_.CancelBucket(bucket);
        const std::vector<std::string> unfinished = database_.UnfinishedDownloadPaths(bucket);
        for (const TransferRow& row : database_.UnfinishedUploadsWithId()) {
            if (row.bucket == bucket) {
                open.push_back(row);
            }
        }
        database_.DeleteBucketRows(bucket);
        DeleteTempFilesOf(unfinished);
        // The bucket is gone with its uploads on the service; only the local records remain.
        RemovePartInfoOf(open);
        database_.CommitTransaction();
    }
}

void CTransferEngine::SetLimits(int downloadTaskMax, int downloadPeerMax, int uploadTaskMax,
                                int uploadPeerMax)
{
    downloads_.SetTaskMax(downloadTaskMax);
    downloads_.SetPeerMax(downloadPeerMax);
    uploads_.SetTaskMax(uploadTaskMax);
    uploads_.SetPeerMax(uploadPeerMax);
}

void CTransferEngine::SetRateLimits(std::uint32_t downloadKiB, std::uint32_t uploadKiB)
{
    downloads_.SetRateLimit(static_cast<std::int64_t>(downloadKiB) * 1024);
    uploads_.SetRateLimit(static_cast<std::int64_t>(uploadKiB) * 1024);
}

std::optional<CallbackRule> CTransferEngine::Rule(const std::string& bucket)
{
    std::lock_guard g(rulesLock_);
    for (const CallbackRule& rule : rules_) {
        if (SameText(rule.bucket, bucket)) {
            return rule;
        }
    }
    return std::nullopt;
}

void CTransferEngine::PutRule(const CallbackRule& rule)
{
    std::lock_guard g(rulesLock_);
    for (CallbackRule& existing : rules_) {
        if (SameText(existing.bucket, rule.bucket)) {
            existing = rule;
            return;
        }
    }
    rules_.push_back(rule);
}

} // namespace zym
