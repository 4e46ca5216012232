#pragma once
// The requests the command line makes beyond the desktop program's own set: the bucket list of
// a location, an object's headers, an object streamed to a file descriptor, a link signed for
// a time, and the text of a failed request.
#include "service/service_operations.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zym::cli {

struct BucketEntry
{
    std::string name;
    std::string created;  // CreationDate as sent
    std::string location; // "" when the reply has none
};

bool ListBuckets(const ServiceCall& locationCall, std::vector<BucketEntry>& buckets, std::string& error);

struct ObjectInfo
{
    std::int64_t size = 0;
    std::string etag;                                         // without quotes
    std::string lastModified;                                 // the Last-Modified header
    std::vector<std::pair<std::string, std::string>> headers; // every reply header but the range ones
};

// The headers of the object, read with a one-byte range request (no HEAD: the transport sends
// every verb with a body reader). False with `error` set when it cannot be read; `missing` is
// then true when the object does not exist.
bool StatObject(const ServiceCall& call, const std::string& bucket, const std::string& key, ObjectInfo& info,
                std::string& error, bool* missing = nullptr);

// Writes the object's bytes to fd as they arrive.
bool StreamObject(const ServiceCall& call, const std::string& bucket, const std::string& key, int fd,
                  std::string& error);

// A GET address that works without keys until `expires` (seconds since 1970).
std::string PresignedUrl(const ServiceCall& call, const std::string& bucket, const std::string& key,
                         std::int64_t expires);

// "Code: Message" of a failed request, or the transport's reason.
std::string FailureText(const CZymRet& reply);

} // namespace zym::cli
