/*
 * Deletes objects, folders and whole buckets, with key listing and batch deletion shared through
 * CDeleteTaskBase. CDeleteObjectTask collects the chosen keys and everything listed under each
 * chosen folder, then deletes them. CDeleteBucketTask lists the whole bucket, deletes every key,
 * aborts unfinished multipart uploads and finally deletes the bucket. CheckBucketDeletion first
 * checks that the request carries the signed-in access keys. The helpers return an empty string to
 * go on, or a reply that ends the task, and report through the shared progress object.
 */
#include "ops/delete_tasks.h"

#include "ops/page_arguments.h"
#include "platform/json_text.h"
#include "service/error_text.h"

#include <algorithm>

namespace zym {
namespace {

constexpr const char* kEmptyReply = "{}";
// Keys per DeleteObjects request; 2500 keys go out as batches of 1000, 1000 and 500.
constexpr std::size_t kBatch = 1000;

} // namespace

std::string CDeleteTaskBase::ListKeys(const ServiceCall& call, const std::string& bucket,
                                      const std::string& prefix, std::vector<std::string>& keys)
{
    // A copy is taken so that the dialog's token replaces the caller's only for the listing. The
    // deletions keep the caller's stop token.
    ServiceCall listing = call;
    listing.cancel = progress_->ClosedToken(); // a listing has no lasting effect: end it at once
    std::string marker;
    for (;;) {
        CZymListObjectRet list;
        if (!ListObjects(listing, bucket, list, prefix, marker, "", "1000")) {
            if (progress_->ClosedByUser()) {
                return kEmptyReply;
            }
            progress_->Close();
            return services_.Failure(list, "DownloadDir", bucket + "," + prefix + "," + marker);
        }
        for (const ObjectEntry& entry : list.Entries) {
            // Entries without a Key use their Prefix. Nothing is filtered out, so every listed
            // entry is added.
            keys.push_back(entry.Key.empty() ? entry.Prefix : entry.Key);
        }
        if (list.NextMarker.empty()) {
            return "";
        }
        marker = list.NextMarker;
        // Checked between pages only; once the last page is in, the function returns before this
        // check.
        if (progress_->ClosedByUser()) {
            return kEmptyReply;
        }
    }
}

std::string CDeleteTaskBase::DeleteKeys(const ServiceCall& call, const std::string& bucket,
                                        const std::vector<std::string>& keys)
{
    // Closing the dialog never cuts a deletion off half-way: the request in flight finishes, the
    // stop comes after. Only the program's shutdown (the call's stop token) aborts it.
    const auto total = static_cast<std::int64_t>(keys.size());
    // A single key goes through DeleteObject rather than a one-key batch.
    if (keys.size() == 1) {
        CZymRet reply;
        if (!DeleteObject(call, bucket, keys.front(), reply)) {
            progress_->Close();
            return services_.Failure(reply, "DeleteFileError", "");
        }
        progress_->Progress(1, 1);
        return "";
    }
    // Each pass sends the keys from start up to end, at most kBatch of them. Progress counts the
    // keys deleted so far, for example 1000, 2000, then 2500 of 2500.
    for (std::size_t start = 0; start < keys.size(); start += kBatch) {
        const std::size_t end = std::min(start + kBatch, keys.size());
        const std::vector<std::string> batch(keys.begin() + static_cast<std::ptrdiff_t>(start),
                                             keys.begin() + static_cast<std::ptrdiff_t>(end));
        CZymRet reply;
        if (!DeleteObjects(call, bucket, batch, true, reply)) {
            progress_->Close();
            return services_.Failure(reply, "DeleteFileError", "");
        }
        progress_->Progress(static_cast<std::int64_t>(end), total);
        // A close is honoured only between batches, after the batch in flight has finished.
        if (progress_->ClosedByUser()) {
            return kEmptyReply;
        }
    }
    return "";
}

std::string CDeleteObjectTask::Execute()
{
    const std::optional<ItemArguments> args = ParseItemArguments(Argument());
    if (!args) {
        progress_->Close();
        return ReplyText(kErrorJson, AppErrorText(services_.language, kErrorJson));
    }
    const std::string bucket = args->Text("bucket");
    ServiceCall call = services_.callFor(args->Text("location"));
    call.cancel = StopToken(); // the program's shutdown does not wait for a request's limit
    progress_->Ready();
    std::vector<std::string> keys;
    // Each chosen key is added before its folder's contents, and the folder's own key serves as
    // the listing prefix.
    for (const ObjectItem& item : args->items) {
        keys.push_back(item.object);
        if (item.object.back() == '/') {
            if (std::string reply = ListKeys(call, bucket, item.object, keys); !reply.empty()) {
                return reply;
            }
        }
        if (progress_->ClosedByUser()) {
            return kEmptyReply;
        }
    }
    // The counter gets the full total before any deletion starts.
    progress_->Counted(static_cast<std::int64_t>(keys.size()));
    if (std::string reply = DeleteKeys(call, bucket, keys); !reply.empty()) {
        return reply;
    }
    progress_->Finished(static_cast<std::int64_t>(keys.size()));
    // Only a full run returns kSuccessReply; stopped runs return kEmptyReply.
    return std::string(kSuccessReply);
}

// The key id and secret must equal the signed-in pair, and a missing one counts as empty. On any
// failure only reply is filled in; bucket and location are left as constructed.
BucketDeletion CheckBucketDeletion(const std::string& argument, const AccessKeys& signedIn,
                                   const LanguageDocument& language)
{
    BucketDeletion result;
    const std::optional<JsonArgs> args = JsonArgs::Parse(argument);
    if (!args) {
        result.reply = ReplyText(kErrorJson, AppErrorText(language, kErrorJson));
        return result;
    }
    if (args->Text("keyid").value_or("") != signedIn.id ||
        args->Text("keysecret").value_or("") != signedIn.secret) {
        result.reply = ReplyText(kErrorAccessKey, AppErrorText(language, kErrorAccessKey));
        return result;
    }
    result.bucket = args->Text("bucket").value_or("");
    result.location = args->Text("location").value_or("");
    return result;
}

std::string CDeleteBucketTask::Execute()
{
    // discardBucket_ is optional; when set, it is given the bucket before any request is sent.
    if (discardBucket_) {
        discardBucket_(bucket_);
    }
    ServiceCall call = services_.callFor(location_);
    call.cancel = StopToken(); // the program's shutdown does not wait for a request's limit
    progress_->Ready();
    std::vector<std::string> keys;
    // An empty prefix lists the whole bucket.
    if (std::string reply = ListKeys(call, bucket_, "", keys); !reply.empty()) {
        progress_->Close();
        return reply;
    }
    progress_->Counted(static_cast<std::int64_t>(keys.size()));
    if (std::string reply = DeleteKeys(call, bucket_, keys); !reply.empty()) {
        return reply;
    }
    // Uploads are aborted after the keys are deleted and before DeleteBucket.
    if (std::string reply = AbortUploads(call); !reply.empty()) {
        return reply;
    }
    // Last check for a close: once the dialog is closed, the bucket is not deleted even if every
    // key is gone.
    if (progress_->ClosedByUser()) {
        return kEmptyReply;
    }
    CZymRet reply;
    if (!DeleteBucket(call, bucket_, reply)) {
        progress_->Close();
        return services_.Failure(reply, "DeleteBucketError", "");
    }
    progress_->Finished(static_cast<std::int64_t>(keys.size()));
    return std::string(kSuccessReply);
}

std::string CDeleteBucketTask::AbortUploads(const ServiceCall& call)
{
    // Every page of unfinished uploads: a bucket that still holds one cannot be deleted.
    std::string keyMarker, idMarker;
    // Both markers start empty and take the Next markers of each page that is truncated.
    for (;;) {
        CZymListMultipartUploadRet list;
        if (!ListMultipartUploads(call, bucket_, list, keyMarker, idMarker)) {
            progress_->Close();
            return services_.Failure(list, "FileInfoError", "");
        }
        for (const UploadEntry& upload : list.Uploads) {
            CZymRet reply;
            if (!AbortMultipartUpload(call, bucket_, upload.Key, upload.UploadId, reply)) {
                progress_->Close();
                return services_.Failure(reply, "DeleteFileInfoError", "");
            }
            if (progress_->ClosedByUser()) {
                return kEmptyReply;
            }
        }
        // IsTruncated arrives as text, and only "true" or "True" counts as more pages.
        const bool more = list.IsTruncated == "true" || list.IsTruncated == "True";
        // The loop also ends when the next markers repeat the current ones or are both empty, so a
        // page that promises more without moving forward cannot make it loop forever.
        if (!more || (list.NextKeyMarker == keyMarker && list.NextUploadIdMarker == idMarker) ||
            (list.NextKeyMarker.empty() && list.NextUploadIdMarker.empty())) {
            return "";
        }
        keyMarker = list.NextKeyMarker;
        idMarker = list.NextUploadIdMarker;
    }
}

} // namespace zym
