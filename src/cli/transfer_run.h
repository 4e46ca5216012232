#pragma once
// The command line's transfers through the engine the desktop program uses (several connections
// per file, multipart uploads, in-place downloads with their progress files, the MD5 check),
// with a queue database of its own ("<data folder>/cli/<access key id>/transdb.db") so that it
// runs beside an open desktop program. One zym run at a time uses an account's queue (a lock
// file); a second one waits for it.
//
// Rows stay in the queue until they finish: a run that was interrupted leaves its rows waiting,
// and the next run (the same command, or `zym resume`) continues them from their progress files
// and part records. Adding a row that is still queued keeps the queued one and its progress.
#include "cli_context.h"
#include "output.h"
#include "platform/unique_fd.h"
#include "store/transfer_row.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zym {
class CTransferEngine;
class Log;
} // namespace zym

namespace zym::cli {

struct RunLimits
{
    int transfers = 0;         // files at once; 0: the desktop program's setting
    int connections = 0;       // connections per file; 0: the desktop program's setting
    std::int64_t partSize = 0; // upload part size; 0: by the file's size
};

struct RunSummary
{
    int finished = 0;
    int failed = 0;
    bool interrupted = false;
    std::vector<TransferRow> finishedRows; // uploads and downloads that finished in this run
};

class TransferRun
{
public:
    TransferRun(Context& context, Output& output, RunLimits limits);
    ~TransferRun();
    TransferRun(const TransferRun&) = delete;
    TransferRun& operator=(const TransferRun&) = delete;

    // Takes the account's queue lock (waiting while another zym run holds it) and opens the queue.
    bool Open(std::string& error);

    // Queueing: between BeginAdding and EndAdding nothing starts. Rows are written in one
    // transaction per 1,000.
    void BeginAdding();
    void QueueUpload(const std::string& bucket, const std::string& object, const std::string& path,
                     std::int64_t size, std::int64_t mtime);
    void QueueDownload(const std::string& bucket, const std::string& object, const std::string& path,
                       std::int64_t size, const std::string& etag);
    void EndAdding();
    // True when an unfinished row for this target is queued already.
    bool QueuedDownload(const std::string& path) const;
    bool QueuedUpload(const std::string& bucket, const std::string& object) const;

    // Runs every waiting row until none is waiting or running, or an interrupt.
    RunSummary Run();

    // Every row of the queue (for status).
    std::vector<TransferRow> Rows(bool uploads);
    // Forgets the failed and stopped rows (resume --clear).
    void Clear();

private:
    struct State;
    void Flush();
    std::int64_t Remaining();

    Context& context_;
    Output& output_;
    RunLimits limits_;
    UniqueFd lock_; // the account queue's lock file, held (flock) for the run
    std::unique_ptr<Log> log_;
    std::unique_ptr<CTransferEngine> engine_;
    std::unique_ptr<State> state_;
    std::set<std::string> queuedDownloads_, queuedUploads_; // unfinished rows found at open
    int pending_ = 0;                                       // rows written in the open transaction
};

// The folder of the command line's queues and caches.
std::string CliDataFolder();

} // namespace zym::cli
