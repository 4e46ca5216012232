/*
 * Computes the ETag the service gives an assembled multipart upload and checks an object's stored
 * ETag. MultipartEtag orders the parts by number, joins the 16 raw bytes of each part's quoted hex
 * ETag, takes the MD5 of that and appends the part count. ObjectHasEtag reads the object's current
 * version and compares the ETags.
 */
#include "transfer/upload_completion.h"

#include "platform/digest.h"
#include "transfer/object_version.h"

#include <algorithm>
#include <strings.h>

namespace zym {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Setting bit 0x20 lowers ASCII letters, so 'A'-'F' and 'a'-'f' both give 10 to 15; anything
    // else gives -1.
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

std::string MultipartEtag(std::vector<PartRecord> parts)
{
    std::sort(parts.begin(), parts.end(),
              [](const PartRecord& a, const PartRecord& b) { return a.number < b.number; });
    std::string digests;
    for (const PartRecord& p : parts) {
        // One part without a quoted 32-digit value makes the whole result empty rather than a
        // wrong digest.
        if (p.etag.size() != 34 || p.etag.front() != '"' || p.etag.back() != '"') {
            return {};
        }
        for (std::size_t i = 1; i < 33; i += 2) {
            const int hi = HexValue(p.etag[i]);
            const int lo = HexValue(p.etag[i + 1]);
            if (hi < 0 || lo < 0) {
                return {};
            }
            digests.push_back(static_cast<char>(hi * 16 + lo));
        }
    }
    // For example, three parts give a quote, 32 hex digits, "-3" and a quote.
    return "\"" + HexLower(Md5(digests)) + "-" + std::to_string(parts.size()) + "\"";
}

bool ObjectHasEtag(const ServiceCall& call, const std::string& bucket, const std::string& key,
                   const std::string& etag)
{
    const std::optional<ObjectVersion> version = ReadObjectVersion(call, bucket, key);
    if (!version) {
        return false;
    }
    const std::string& found = version->etag;
    // A missing object or an empty expected ETag never matches; the case of the hex digits is
    // ignored.
    return !etag.empty() && found.size() == etag.size() && strcasecmp(found.c_str(), etag.c_str()) == 0;
}

} // namespace zym
