#pragma once
// The objects below a prefix, one at a time in key order, fetched a page (1,000 keys) at a time:
// only the current page is held.
#include "service/service_operations.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zym {

struct RemoteEntry
{
    std::string key;    // relative to the prefix
    std::string object; // the whole key
    std::int64_t size = 0;
    std::string etag;       // without quotes
    std::int64_t mtime = 0; // LastModified, seconds since 1970 (0 when unreadable)
};

// "2026-12-13T11:44:39.000Z" (or with a zone offset) as seconds since 1970; 0 when unreadable.
std::int64_t ParseIsoTime(const std::string& text);

class ListingStream
{
public:
    ListingStream(ServiceCall call, std::string bucket, std::string prefix);

    // The next object; nullopt at the end or on a failure (Failed() then tells).
    std::optional<RemoteEntry> Next();
    bool Failed() const { return failed_; }
    // The failed page's reply (its code and message, or the transfer result).
    const CZymListObjectRet& FailedReply() const { return reply_; }

private:
    bool FetchPage();

    ServiceCall call_;
    std::string bucket_;
    std::string prefix_;
    std::string marker_;
    CZymListObjectRet reply_;
    std::size_t next_ = 0;
    bool last_ = false;
    bool failed_ = false;
};

} // namespace zym
