/*
 * Deletes objects in bulk. DeleteBatch collects keys and sends them in one request when kMaxKeys
 * are gathered, when Flush is called, or when it is destroyed. A successful request emits one
 * "deleted" event per key. A failed one emits a single error for the whole batch and adds all its
 * keys to the failed count. DeleteBelow feeds a batch from a paged listing and returns the counts
 * together with any listing error.
 */
#include "object_batches.h"

#include "service_extra.h"

namespace zym::cli {

DeleteBatch::DeleteBatch(ServiceCall call, std::string bucket, Output& out)
    : call_(std::move(call)), bucket_(std::move(bucket)), out_(out)
{}

void DeleteBatch::Add(const std::string& key)
{
    keys_.push_back(key);
    // Sending at exactly kMaxKeys keeps each request within the limit. The 1,000th key sends the
    // batch and the 1,001st starts a new one.
    if (keys_.size() == kMaxKeys) {
        Flush();
    }
}

void DeleteBatch::Flush()
{
    if (keys_.empty()) {
        return;
    }
    // On failure the keys are not retried. They are counted as failed and dropped by the clear
    // below.
    CZymRet reply;
    if (DeleteObjects(call_, bucket_, keys_, true, reply)) {
        for (const auto& key : keys_) {
            out_.Emit("deleted", "delete: zym://" + bucket_ + "/" + key, {{"bucket", bucket_}, {"key", key}});
        }
        deleted_ += static_cast<std::int64_t>(keys_.size());
    } else {
        failed_ += static_cast<std::int64_t>(keys_.size());
        out_.Error("cannot delete " + std::to_string(keys_.size()) + " objects of zym://" + bucket_ +
                       " (from " + keys_.front() + "): " + FailureText(reply),
                   {{"bucket", bucket_}, {"count", static_cast<std::int64_t>(keys_.size())}});
    }
    keys_.clear();
}

DeleteTally DeleteBelow(const ServiceCall& call, const std::string& bucket, const std::string& prefix,
                        Output& out)
{
    DeleteTally tally;
    DeleteBatch batch(call, bucket, out);
    // A listing leaves out the object named by the prefix itself (a folder's marker).
    ObjectInfo info;
    std::string ignored;
    // The stat's error text is not used: a missing marker is simply not deleted. An empty prefix
    // means the whole bucket, which has no marker.
    if (!prefix.empty() && StatObject(call, bucket, prefix, info, ignored)) {
        batch.Add(prefix);
    }
    std::string marker;
    for (;;) {
        CZymListObjectRet page;
        // Pages of up to 1,000 keys, each starting after marker.
        if (!ListObjects(call, bucket, page, prefix, marker, "", "1000")) {
            tally.error = FailureText(page);
            break;
        }
        for (const ObjectEntry& e : page.Entries) {
            if (!e.Key.empty()) {
                batch.Add(e.Key);
            }
        }
        batch.Flush(); // before the next page is listed after this one's last key
        // Also stops if the service returns the same marker again, which would otherwise list the
        // same page forever.
        if (page.NextMarker.empty() || page.NextMarker == marker) {
            break;
        }
        marker = page.NextMarker;
    }
    tally.deleted = batch.Deleted();
    tally.failed = batch.Failed();
    return tally;
}

} // namespace zym::cli
