#pragma once
// CUploadTask uploads one local file (or makes one folder object) as one object: an empty PUT for
// size 0, one PUT up to kSinglePutLimit bytes, a multipart upload beyond, its parts sent on up to
// peerMax connections and recorded in the part-info file so a restart sends only what is missing.
#include "store/transfer_row.h"
#include "transfer/transfer_task.h"
#include "transfer/upload_part_info.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace zym {

class CZymRet;
class UploadPartQueue;
class PartInfoSaver;

class CUploadTask : public TransferTask
{
public:
    static constexpr std::int64_t kSinglePutLimit = 10485760;
    static constexpr std::int64_t kMinBlockSize = 5242880;

    CUploadTask(TransferRow row, TransferContext context);

    // Runs the whole upload on the calling thread (its connections on threads of their own) and
    // writes the row's outcome to the queue database.
    TaskResult Run() override;

    // "<data folder>/transcache"; an empty data folder means the platform's.
    static std::string PartInfoFolder(const std::string& dataFolder);

    const TransferRow& Row() const { return row_; }

private:
    void RunEmpty();
    // Reads the source's state and checks it is the file the row was queued with; fails the
    // task (code 2) when it is unreadable or changed.
    bool SourceAsQueued(struct SourceState& source);
    void RunFile();
    bool StartMultipart(UploadPartQueue& queue);
    void Complete(UploadPartQueue& queue, const struct SourceState& source);
    void Finish();
    void Fail(int code, const std::string& text);
    void ForgetUploadId();
    // The language's text for `word`, with the service's error code, or the words for a
    // service that could not be reached.
    std::string FailureText(const CZymRet& reply, std::string_view word) const;
    // The signed call of the current login, ended at once by a stop.
    ServiceCall Call() const;
    bool Cancelled() const;

    TransferRow row_;
    TransferContext ctx_;
    TaskResult result_;
    std::string uploadId_;
    bool resumed_ = false; // the row named a multipart upload of an earlier run
    // Times the object is asked for again (after 0.25, 0.5, 1 and 2 s) when a resumed
    // completion finds its upload gone.
    static constexpr int kCompletionWaits = 4;
    std::string partInfoPath_;
    PartInfoSaver* saver_ = nullptr;      // while the connections run
    std::atomic<bool> uploadGone_{false}; // the service no longer knows uploadId_
};

} // namespace zym
