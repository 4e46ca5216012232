#pragma once
// Copies on the service (no byte passes through this machine): one copy request, or for a large
// object a multipart upload whose parts are copied from ranges of the source, several at once.
#include "service/service_operations.h"

#include <cstdint>
#include <string>

namespace zym::cli {

struct RemoteCopy
{
    ServiceCall targetCall; // the target bucket's host and the keys
    std::string sourceBucket, sourceKey;
    std::int64_t size = 0;
    std::string targetBucket, targetKey;
    std::int64_t partSize = 0; // 0: as CopyPartSize decides
    int connections = 4;
    // The source's ETag: a multipart source is copied in parts of its own size (when that can be
    // inferred), so the copy's ETag equals the source's and a later copy finds it unchanged.
    std::string sourceEtag;
};

// The largest object one copy request may copy.
inline constexpr std::int64_t kSingleCopyLimit = std::int64_t{5} * 1024 * 1024 * 1024;

// The part size a copy uses, or 0 when it is one request: a multipart source in parts of its own
// size, a single-request source up to kSingleCopyLimit in one request (so the copy keeps its
// ETag), else parts above 64 MiB. A requested part size wins over all but a multipart source.
std::int64_t CopyPartSize(std::int64_t size, std::int64_t requested, const std::string& sourceEtag = "");

bool CopyOnService(const RemoteCopy& copy, std::string& error);

} // namespace zym::cli
