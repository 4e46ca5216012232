/*
 * Binds the download and upload task managers to the queue database: each hook forwards to the
 * matching download or upload query, with a download marked running by its full path and an upload
 * by its key.
 */
#include "store/trans_database.h"
#include "transfer/download_manager.h"
#include "transfer/upload_manager.h"

namespace zym {

std::optional<TransferRow> CDTaskManager::NextRow()
{
    return database_.NextDownload();
}
bool CDTaskManager::MarkRunning(const TransferRow& row, std::int64_t now)
{
    return database_.MarkDownloadRunning(row.fullpath, now);
}
void CDTaskManager::RetryFailed()
{
    database_.RetryFailedDownloads();
}
bool CDTaskManager::IsIdle()
{
    return database_.IsDownloadIdle();
}

std::optional<TransferRow> CUTaskManager::NextRow()
{
    return database_.NextUpload();
}
bool CUTaskManager::MarkRunning(const TransferRow& row, std::int64_t now)
{
    return database_.MarkUploadRunning(row.key, now);
}
void CUTaskManager::RetryFailed()
{
    database_.RetryFailedUploads();
}
bool CUTaskManager::IsIdle()
{
    return database_.IsUploadIdle();
}

} // namespace zym
