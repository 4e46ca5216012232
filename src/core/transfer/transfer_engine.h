#pragma once
// The transfer engine: the account's transfer queue, the transfer pool, the download and upload
// managers and the operations the transfer lists and the queueing of uploads use.
#include "platform/cancel_token.h"
#include "platform/task_pool.h"
#include "service/curl_delegate.h"
#include "store/trans_database.h"
#include "transfer/download_manager.h"
#include "transfer/start_conditions.h"
#include "transfer/upload_manager.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zym {

class SettingsStore;

enum class TransferKind
{
    Download,
    Upload
};

class CTransferEngine
{
public:
    static constexpr int kPoolThreads = 100;

    // uploadFactory makes the upload tasks (MakeUploadTask in the program); without one the
    // upload manager starts nothing.
    CTransferEngine(TaskServices services, TransferTaskFactory uploadFactory);
    // The program's engine: it waits for the conditions the rest of the program sets (main
    // window ready, logged in, page loaded).
    CTransferEngine(StartConditions& conditions, TaskServices services, TransferTaskFactory uploadFactory);
    ~CTransferEngine();
    CTransferEngine(const CTransferEngine&) = delete;
    CTransferEngine& operator=(const CTransferEngine&) = delete;

    // Start-up: the pool and both schedulers (which start nothing before the conditions hold).
    bool Start();
    // Shutdown: both managers stopped (tasks keep their files), then the pool.
    void Stop();

    // Login: limits from the settings, the queue database opened (with repair), the temporary
    // files of the finished rows it dropped removed, rules loaded. A log-in to the account whose
    // queue is open already changes only the limits (its rows and tasks go on); a log-in to
    // another account first stops the running tasks, which keep their files and resume at that
    // account's next log-in.
    bool OpenUser(const std::string& databasePath, const SettingsStore& settings);

    StartConditions& Conditions() { return conditions_; }
    CTransDatabase& Database() { return database_; }
    CDTaskManager& Downloads() { return downloads_; }
    CUTaskManager& Uploads() { return uploads_; }
    // Threads of the transfer pool (it grows up to kPoolThreads and keeps them until Stop).
    std::size_t PoolThreads() const { return pool_.ThreadCount(); }

    // Bracket every operation that inserts rows, of either kind: one set of start conditions
    // holds both schedulers, so no transfer starts meanwhile.
    void BeginAdding();
    void EndAdding();

    // The transfer lists' operations: the page's selection, or everything.
    void StartDownloadItems(const std::vector<std::string>& fullpaths);
    void StartEveryDownload();
    void StopDownloadItems(const std::vector<std::string>& fullpaths);
    void StopEveryDownload();
    void DeleteDownloadItems(const std::vector<std::string>& fullpaths);
    void DeleteEveryDownload();
    void StartUploadItems(const std::vector<std::pair<std::string, std::string>>& objects);
    void StartEveryUpload();
    void StopUploadItems(const std::vector<std::pair<std::string, std::string>>& objects);
    void StopEveryUpload();
    // Deleting uploads aborts their multipart uploads on the service first (results ignored).
    void DeleteUploadItems(const std::vector<std::pair<std::string, std::string>>& objects);
    void DeleteEveryUpload();
    // Called by a queueing inside its transaction, before the commit, with the rows of
    // unfinished multipart uploads it put back to their start (the file queued again): their
    // part-info files go at once, and the transfer pool tells the service to abort the uploads
    // (results ignored), so the queueing never waits for the service.
    void UploadsReplaced(const std::vector<TransferRow>& rows);
    // A deleted bucket: its rows go and its running transfers stop and discard.
    void DiscardBucket(const std::string& bucket);

    // setTransInfo: each value above 0 changes the running manager at once.
    void SetLimits(int downloadTaskMax, int downloadPeerMax, int uploadTaskMax, int uploadPeerMax);
    // The bandwidth limits in KiB/s (0: none), shared by all connections of a direction;
    // running transfers follow within a fraction of a second.
    void SetRateLimits(std::uint32_t downloadKiB, std::uint32_t uploadKiB);

    // The upload callback rules in memory (loaded at login; the page's edits go through here).
    std::optional<CallbackRule> Rule(const std::string& bucket);
    void PutRule(const CallbackRule& rule);

private:
    void RemovePartInfoOf(const std::vector<TransferRow>& rows);
    // Aborts the rows' multipart uploads on the service, one request each (results ignored).
    void AbortOnService(const std::vector<TransferRow>& rows, const CancelTokenPtr& cancel);
    // After the queue was reset or replaced: logs the download files no row owns in the folders
    // the queue's copy names.
    void ListOrphanedDownloads();
    // Temporary files of the finished rows the queue dropped when it opened.
    void RemoveFinishedLeftovers();

    CurlGlobal curl_;
    std::unique_ptr<StartConditions> ownConditions_; // when nobody else provides them
    StartConditions& conditions_;
    CTransDatabase database_;
    CTaskPool pool_;
    TaskServices services_;
    CDTaskManager downloads_;
    CUTaskManager uploads_;
    std::mutex rulesLock_;
    std::vector<CallbackRule> rules_;
};

} // namespace zym
