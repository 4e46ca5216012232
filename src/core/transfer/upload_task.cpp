#include "transfer/upload_task.h"

#include "platform/folders.h"
#include "platform/thread_start.h"
#include "service/reply_models.h"
#include "store/trans_database.h"
#include "transfer/callback_rules.h"
#include "transfer/failure_words.h"
#include "transfer/upload_completion.h"
#include "transfer/upload_part_info.h"
#include "transfer/upload_part_info_saver.h"
#include "transfer/upload_part_queue.h"
#include "transfer/upload_peer.h"
#include "transfer/upload_source.h"
#include "transfer/upload_task_factory.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace zym {

namespace {

size_t KeepHeaders(char* data, size_t size, size_t count, void* target)
{
    auto& text = *static_cast<std::string*>(target);
    if (size * count >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        text.clear();
    }
    text.append(data, size * count);
    return size * count;
}

size_t NoBody(char*, size_t, size_t, void*)
{
    return 0;
}

} // namespace

CUploadTask::CUploadTask(TransferRow row, TransferContext context)
    : row_(std::move(row)), ctx_(std::move(context)), uploadId_(row_.uploadid),
      resumed_(!row_.uploadid.empty())
{}

std::string CUploadTask::PartInfoFolder(const std::string& dataFolder)
{
    return (dataFolder.empty() ? DataFolder() : dataFolder) + "/transcache";
}

ServiceCall CUploadTask::Call() const
{
    ServiceCall call = ctx_.serviceCall(row_);
    if (ctx_.stop) {
        call.cancel = ctx_.stop->Token();
    }
    return call;
}

bool CUploadTask::Cancelled() const
{
    return ctx_.stop && ctx_.stop->Requested();
}

TransferTaskPtr MakeUploadTask(const TransferRow& row, TransferContext context)
{
    return std::make_unique<CUploadTask>(row, std::move(context));
}

TaskResult CUploadTask::Run()
{
    result_ = TaskResult{};
    ctx_.progress->offset = 0;
    if (row_.filesize == 0) {
        RunEmpty();
    } else {
        RunFile();
    }
    const bool multipart = row_.filesize > kSinglePutLimit;
    if (result_.outcome != TaskOutcome::Finished && multipart && !uploadId_.empty() && ctx_.stop &&
        ctx_.stop->Discard()) {
        CZymRet reply;
        // Not tied to the stop, which has already been requested.
        AbortMultipartUpload(ctx_.serviceCall(row_), row_.bucket, row_.object, uploadId_, reply);
        RemovePartInfo(partInfoPath_);
    }
    return result_;
}

bool CUploadTask::SourceAsQueued(SourceState& source)
{
    UniqueFd probe(::open(row_.fullpath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!probe || !ReadSourceState(probe.get(), source)) {
        Fail(2, std::string(std::strerror(errno)) + ": " + row_.fullpath);
        return false;
    }
    // A file that changed since it was queued would be sent as a different file than the row
    // says (and, on a resumed upload, mixed with the parts of the old one).
    if (source.size != row_.filesize || (row_.last != 0 && source.mtimeNs / 1000000000 != row_.last)) {
        Fail(2, SourceChangedText(row_.fullpath, row_.filesize, source.size));
        return false;
    }
    return true;
}

void CUploadTask::RunEmpty()
{
    // A file that was empty when queued is looked at as any other: written to, removed or made
    // unreadable since, it must not become an empty object. A folder row has nothing to read.
    const bool folder = !row_.object.empty() && row_.object.back() == '/';
    SourceState source;
    if (!folder && !SourceAsQueued(source)) {
        return;
    }
    std::string headers;
    std::string reply;
    const int code = PutObjectStream(Call(), row_.bucket, row_.object, 0, &KeepHeaders, &NoBody, &headers,
                                     reply, ctx_.settings.sendDisposition);
    const int status = StatusFromHeaders(headers);
    if (code == CURLE_OK && status == 200) {
        Finish();
    } else if (Cancelled()) {
        result_.outcome = TaskOutcome::Stopped;
    } else if (status > 0) {
        Fail(status, "http code");
    } else {
        Fail(code, "curl error");
    }
}

void CUploadTask::RunFile()
{
    // The file's identity at the start; every connection and the completion check against it.
    SourceState source;
    if (!SourceAsQueued(source)) {
        return;
    }

    const bool multipart = row_.filesize > kSinglePutLimit;
    const std::int64_t blockSize =
        ctx_.settings.blockSize > 0 ? ctx_.settings.blockSize : BlockSizeFor(row_.filesize);
    UploadPartQueue queue(row_.filesize, blockSize, multipart);
    if (multipart && !StartMultipart(queue)) {
        return;
    }

    ctx_.progress->startTime = ctx_.clock.get().Seconds();
    UploadPeerShared shared;
    shared.call = Call();
    shared.bucket = row_.bucket;
    shared.key = row_.object;
    shared.uploadId = multipart ? uploadId_ : std::string();
    shared.path = row_.fullpath;
    shared.source = source;
    shared.sendDisposition = ctx_.settings.sendDisposition;
    shared.queue = &queue;
    shared.progress = ctx_.progress.get();
    shared.cancel = ctx_.stop ? ctx_.stop->Token() : nullptr;
    shared.log = &ctx_.log;
    shared.rateLimit = ctx_.rateLimit;
    shared.handles = ctx_.handles;
    std::unique_ptr<PartInfoSaver> saver;
    if (multipart) {
        saver = std::make_unique<PartInfoSaver>(partInfoPath_, queue, [this] {
            ctx_.log.WriteLog("[TaskError:" + row_.bucket + "|" + row_.object + "][4," +
                                  (ctx_.promptText ? ctx_.promptText("CreateFileInfoError") : std::string()) +
                                  "]",
                              false);
        });
        saver_ = saver.get();
        shared.onConfirmed = [&saver] {
            saver->Changed();
        };
        shared.onNoSuchUpload = [this] {
            ForgetUploadId();
        };
    }

    const std::size_t left = queue.PartCount() - queue.Confirmed().size();
    const int peers = static_cast<int>(
        std::min<std::size_t>(std::max(ctx_.settings.peerMax, 1), std::max<std::size_t>(left, 1)));
    // A single connection (a small file) runs on the task's own thread, as does the upload
    // when the system refuses threads.
    RunOnThreads(static_cast<std::size_t>(peers), [&shared, &queue] {
        CUploadPeer peer(shared);
        if (!peer.Open()) {
            queue.Fail(2, std::string(std::strerror(peer.OpenError())) + ": " + shared.path);
            return;
        }
        peer.Run();
    });

    // Written whenever the task stops, fails or goes on to complete.
    if (saver != nullptr) {
        saver->Finish();
        saver_ = nullptr;
        // A stopped or failed upload is listed with the parts it keeps, which the next run skips
        // (none when the service has dropped the upload).
        const std::int64_t kept = uploadGone_ ? 0 : queue.ConfirmedBytes();
        ctx_.progress->offset = kept;
        ctx_.database.SaveUploadOffset(row_.key, kept);
    }
    int code = 0;
    std::string text;
    if (queue.Failed(code, text)) {
        Fail(code, text);
        return;
    }
    if (Cancelled() || queue.Stopped() || !queue.AllConfirmed()) {
        result_.outcome = TaskOutcome::Stopped;
        return;
    }
    if (multipart) {
        Complete(queue, source);
    } else {
        Finish();
    }
}

bool CUploadTask::StartMultipart(UploadPartQueue& queue)
{
    if (uploadId_.empty()) {
        CZymInitiateMultipartUploadRet reply;
        if (!InitiateMultipartUpload(Call(), row_.bucket, row_.object, reply) || reply.UploadId.empty()) {
            if (Cancelled()) {
                result_.outcome = TaskOutcome::Stopped;
            } else {
                Fail(5, FailureText(reply, "UploadStartError"));
            }
            return false;
        }
        uploadId_ = reply.UploadId;
        ctx_.database.SaveUploadId(row_.key, uploadId_);
    }
    partInfoPath_ = PartInfoFolder(ctx_.dataFolder) + "/" + PartInfoName(uploadId_);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(partInfoPath_).parent_path(), ec);
    std::vector<PartRecord> records;
    bool cutOff = false;
    if (ec || !ReadPartInfo(partInfoPath_, records, &cutOff)) {
        Fail(4, ctx_.promptText ? ctx_.promptText("CreateFileInfoError") : "CreateFileInfoError");
        return false;
    }
    if (cutOff || queue.Seed(records) != records.size()) {
        // A record that is cut off or does not fit this upload makes the whole list doubtful:
        // every part is sent again, under the same upload id, and the list starts empty.
        queue.Forget();
        ::unlink(partInfoPath_.c_str());
        ctx_.log.WriteLog("[upload][" + row_.bucket + "|" + row_.object + "][part-info file " +
                              partInfoPath_ + " damaged; every part is sent again]",
                          true);
    }
    ctx_.progress->offset = queue.ConfirmedBytes();
    ctx_.database.SaveUploadOffset(row_.key, queue.ConfirmedBytes());
    return true;
}

void CUploadTask::Complete(UploadPartQueue& queue, const SourceState& source)
{
    // Parts read early may predate a change made later in the run.
    const SourceCheck check = CheckSourcePath(row_.fullpath, source);
    if (check == SourceCheck::Vanished) {
        Fail(2, SourceVanishedText(row_.fullpath));
        return;
    }
    if (check == SourceCheck::Changed) {
        std::error_code ec;
        const auto now = std::filesystem::file_size(row_.fullpath, ec);
        Fail(2, SourceChangedText(row_.fullpath, source.size, ec ? -1 : static_cast<std::int64_t>(now)));
        return;
    }
    std::vector<CompletedPart> parts;
    for (const PartRecord& r : queue.Confirmed()) {
        parts.push_back({r.number, r.etag});
    }
    ctx_.progress->bytesDone = 0;
    ctx_.progress->completing = true;
    struct Completing
    {
        TaskProgress& progress;
        ~Completing() { progress.completing = false; }
    } completing{*ctx_.progress};
    // The object these parts make carries this checksum, which nothing else would produce.
    const std::string expected = MultipartEtag(queue.Confirmed());
    // A run stopped (or ended) while the service was putting the parts together may have left
    // the object complete: asked first, it is finished without a second completion, which the
    // service may refuse.
    if (resumed_ && ObjectHasEtag(Call(), row_.bucket, row_.object, expected)) {
        Finish();
        return;
    }
    CZymRet reply;
    if (!CompleteMultipartUpload(Call(), row_.bucket, row_.object, uploadId_, reply, parts)) {
        if (Cancelled()) {
            // Stopped while completing: the next start completes it, or finds it completed.
            result_.outcome = TaskOutcome::Stopped;
            return;
        }
        // Whatever the service answered, the object may be complete already (a repeated
        // completion, a reply lost after the work was done).
        if (ObjectHasEtag(Call(), row_.bucket, row_.object, expected)) {
            Finish();
            return;
        }
        if (reply.Code == "NoSuchUpload") {
            // An earlier run ended while the service put the parts together: the service may
            // still be at it, with the upload gone and the object not yet there. It is asked
            // again for a while before the row fails.
            for (int wait = 0; resumed_ && wait < kCompletionWaits && !Cancelled(); ++wait) {
                ctx_.clock.get().Sleep(std::chrono::milliseconds(250 << wait));
                if (ObjectHasEtag(Call(), row_.bucket, row_.object, expected)) {
                    Finish();
                    return;
                }
            }
            ForgetUploadId();
        }
        Fail(5, FailureText(reply, "UploadCompleteError"));
        return;
    }
    Finish();
}

std::string CUploadTask::FailureText(const CZymRet& reply, std::string_view word) const
{
    std::string text = ctx_.promptText ? ctx_.promptText(word) : std::string();
    if (text.empty()) {
        text = std::string(word);
    }
    if (reply.Code.empty()) {
        // No answer from the service at all.
        const std::string unreachable =
            ctx_.promptText ? ctx_.promptText("ServiceUnreachable") : std::string();
        return text + ": " +
               (unreachable.empty() ? std::string("the service could not be reached") : unreachable);
    }
    return text + " (" + reply.Code + ")";
}

void CUploadTask::Finish()
{
    ctx_.database.FinishUpload(row_.key, row_.filesize);
    if (!partInfoPath_.empty()) {
        RemovePartInfo(partInfoPath_);
    }
    ctx_.progress->offset = row_.filesize;
    result_.outcome = TaskOutcome::Finished;
    if (ctx_.callbackRule) {
        if (const auto rule = ctx_.callbackRule(row_.bucket)) {
            if (auto target = MatchCallbackRule(*rule, row_.bucket, row_.object, &ctx_.log)) {
                RunUploadCallback(*target, row_.bucket, row_.object, &ctx_.log,
                                  ctx_.stop ? ctx_.stop->Token() : nullptr);
            }
        }
    }
}

void CUploadTask::Fail(int code, const std::string& text)
{
    // After a stop the row belongs to the stopping operation: a failure seen on the way out (a
    // request ended by the stop) is no failure of the upload.
    if (Cancelled()) {
        result_.outcome = TaskOutcome::Stopped;
        return;
    }
    const std::string words = FailureWords(code, text, ctx_.promptText);
    ctx_.log.WriteLog("[TaskError:" + row_.bucket + "|" + row_.object + "][" + std::to_string(code) + "," +
                          words + "]",
                      true);
    ctx_.database.FailUpload(row_.key, code, words);
    result_ = {TaskOutcome::Failed, code, words};
}

void CUploadTask::ForgetUploadId()
{
    if (uploadGone_.exchange(true)) {
        return;
    }
    // Its parts belong to an upload the service has dropped: the next start begins anew.
    ctx_.database.SaveUploadId(row_.key, "");
    if (saver_ != nullptr) {
        saver_->Forget();
    } else {
        RemovePartInfo(partInfoPath_);
    }
}

} // namespace zym
