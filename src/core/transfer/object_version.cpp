/*
 * Reads an object's current ETag and size from the reply headers of a one-byte ranged GET, looking
 * headers up by name without regard to case in the raw CRLF-separated block.
 */
#include "transfer/object_version.h"

#include "service/http_transport.h"
#include "service/service_request.h"
#include "transfer/download_peer.h"

#include <strings.h>

namespace zym {

std::string HeaderValue(const std::string& headers, const char* name)
{
    const std::size_t length = std::char_traits<char>::length(name);
    std::size_t at = 0;
    while (at < headers.size()) {
        std::size_t end = headers.find("\r\n", at);
        if (end == std::string::npos) {
            end = headers.size();
        }
        // The name must be followed at once by a colon, so a longer header name that starts the
        // same does not match; end - at > length keeps headers[at + length] inside the line.
        if (end - at > length && strncasecmp(headers.data() + at, name, length) == 0 &&
            headers[at + length] == ':') {
            std::string value = headers.substr(at + length + 1, end - at - length - 1);
            value.erase(0, value.find_first_not_of(" \t"));
            value.erase(value.find_last_not_of(" \t") + 1);
            return value;
        }
        // Steps over the CRLF; after a last line without one, at passes the end and the loop
        // stops.
        at = end + 2;
    }
    return {};
}

std::optional<ObjectVersion> ReadObjectVersion(const ServiceCall& call, const std::string& bucket,
                                               const std::string& key)
{
    ServiceRequest request;
    request.verb = "GET";
    request.bucket = bucket;
    request.key = key;
    request.before = {{"Range", "bytes=0-0"}};
    request.keepBody = false;
    HttpResponse response;
    if (!SendServiceRequest(call, request, nullptr, response)) {
        return std::nullopt;
    }
    ObjectVersion version;
    version.etag = HeaderValue(response.headers, "ETag");
    std::int64_t first = 0, last = 0;
    const int status = StatusFromHeaders(response.headers);
    // A 206 reply takes the total size from its Content-Range through ParseContentRange.
    if (status == 206 && ParseContentRange(response.headers, first, last, version.size)) {
        return version;
    }
    // A whole reply to a ranged request: the object is that long.
    const std::string length = HeaderValue(response.headers, "Content-Length");
    // Only plain digits shorter than 19 characters are taken, so stoll cannot throw or overflow.
    if (status == 200 && !length.empty() && length.find_first_not_of("0123456789") == std::string::npos &&
        length.size() < 19) {
        version.size = std::stoll(length);
        return version;
    }
    return std::nullopt;
}

} // namespace zym
