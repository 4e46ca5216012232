/*
 * Chooses how a service-side copy is split and carries it out. CopyPartSize returns 0 for a single
 * copy request or a part size. CopyOnService then either sends one CopyObject, or starts a
 * multipart upload. In that case up to `connections` threads claim part numbers from a shared
 * counter and copy ranges of the source. It completes the upload with the collected part ETags and
 * aborts it on any failure.
 */
#include "remote_copy.h"

#include "service_extra.h"
#include "sync/content_check.h"
#include "transfer/md5_stream.h"
#include "transfer/transfer_task.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace zym::cli {

std::int64_t CopyPartSize(std::int64_t size, std::int64_t requested, const std::string& sourceEtag)
{
    constexpr std::int64_t kMiB = 1024 * 1024;
    // With no requested size, a multipart source takes the first inferred part size of at least 5
    // MiB; when none qualifies, the rules below decide.
    if (const int parts = MultipartCount(sourceEtag); parts > 1 && requested == 0) {
        for (const std::int64_t p : CandidatePartSizes(size, parts)) {
            if (p >= 5 * kMiB) {
                return p; // the service takes no smaller part but the last
            }
        }
    }
    if (requested > 0) {
        // A requested size applies only to objects larger than itself and is raised to
        // BlockSizeFor(size) when smaller. A request of 8 MiB for a 4 MiB object gives 0, one
        // request.
        return size > requested ? std::max(requested, BlockSizeFor(size)) : 0;
    }
    // A single-request source keeps its plain-MD5 ETag only through one copy request, which the
    // service takes up to 5 GiB: copied in parts, every later run would find it changed.
    if (IsPlainMd5(sourceEtag) && size <= kSingleCopyLimit) {
        return 0;
    }
    // Otherwise objects up to 64 MiB go in one request and larger ones in parts of at least 16
    // MiB.
    return size > 64 * kMiB ? std::max(BlockSizeFor(size), 16 * kMiB) : 0;
}

bool CopyOnService(const RemoteCopy& copy, std::string& error)
{
    const std::int64_t partSize = CopyPartSize(copy.size, copy.partSize, copy.sourceEtag);
    if (partSize == 0) {
        CZymCopyRet reply;
        if (!CopyObject(copy.targetCall, copy.targetBucket, copy.targetKey, copy.sourceBucket, copy.sourceKey,
                        reply)) {
            error = FailureText(reply);
            return false;
        }
        return true;
    }
    CZymInitiateMultipartUploadRet started;
    if (!InitiateMultipartUpload(copy.targetCall, copy.targetBucket, copy.targetKey, started) ||
        started.UploadId.empty()) {
        error = FailureText(started);
        return false;
    }
    // Round-up division: 100 MiB in 16 MiB parts gives 7 parts, the last one 4 MiB long.
    const std::int32_t parts = static_cast<std::int32_t>((copy.size + partSize - 1) / partSize);
    std::vector<CompletedPart> done(static_cast<std::size_t>(parts));
    std::atomic<std::int32_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    auto worker = [&] {
        for (;;) {
            // Each worker claims the next unclaimed index, so each part is sent by one thread.
            // After a failure the others stop at their next claim.
            const std::int32_t index = next.fetch_add(1);
            if (index >= parts || failed.load()) {
                return;
            }
            const std::int64_t offset = static_cast<std::int64_t>(index) * partSize;
            const std::int64_t length = std::min(partSize, copy.size - offset);
            CZymCopyRet reply;
            if (!UploadPartCopy(copy.targetCall, copy.targetBucket, copy.targetKey, copy.sourceBucket,
                                copy.sourceKey, started.UploadId, index + 1, offset, length, reply) ||
                reply.ETag.empty()) {
                std::lock_guard g(errorLock);
                // exchange lets only the first failing worker set `error`; part numbers count from
                // 1 as the service expects.
                if (!failed.exchange(true)) {
                    error = "part " + std::to_string(index + 1) + ": " + FailureText(reply);
                }
                return;
            }
            // Each slot is written by one thread only, and the joins below order these writes
            // before CompleteMultipartUpload reads them.
            done[static_cast<std::size_t>(index)] = {index + 1, reply.ETag};
        }
    };
    std::vector<std::thread> threads;
    // No more threads than parts, and at least one even when connections is 0 or less.
    for (int i = 0; i < std::max(1, std::min<int>(copy.connections, parts)); ++i) {
        threads.emplace_back(worker);
    }
    for (auto& t : threads) {
        t.join();
    }
    CZymRet reply;
    if (failed || !CompleteMultipartUpload(copy.targetCall, copy.targetBucket, copy.targetKey,
                                           started.UploadId, reply, done)) {
        // A part failure keeps its own message. The abort is tried in both cases and its result is
        // ignored.
        if (!failed) {
            error = "completing the copy: " + FailureText(reply);
        }
        CZymRet ignored;
        AbortMultipartUpload(copy.targetCall, copy.targetBucket, copy.targetKey, started.UploadId, ignored);
        return false;
    }
    return true;
}

} // namespace zym::cli
