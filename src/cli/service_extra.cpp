/*
 * Sends the extra service requests the command line needs and turns their replies into results.
 * ListBuckets and StreamObject sign their own requests with BuildAuthorization, and StatObject
 * goes through SendServiceRequest. PresignedUrl puts the signature in the query string instead of
 * a header. Failures are reported through FailureText, which prefers the transport error over the
 * service's Code and Message. StreamObject drives curl directly: OnHeader and OnBody share a
 * StreamState, so bytes reach the descriptor only after a success status line has been seen.
 */
#include "service_extra.h"

#include "platform/write_all.h"
#include "service/curl_cancel.h"
#include "service/proxy.h"
#include "service/service_host.h"
#include "service/service_request.h"
#include "service/signer.h"
#include "service/url_encoding.h"

#include <curl/curl.h>
#include <sstream>
#include <tinyxml2.h>

namespace zym::cli {

namespace {

// Returns "" both for a missing element and for an element with no text, so callers never get
// null.
const char* ChildText(const tinyxml2::XMLElement* parent, const char* name)
{
    const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
    const char* text = child != nullptr ? child->GetText() : nullptr;
    return text != nullptr ? text : "";
}

// The header lines of the last reply (a redirect or a 100 Continue comes before it).
std::vector<std::pair<std::string, std::string>> LastHeaderBlock(const std::string& headerText, int& status)
{
    std::vector<std::pair<std::string, std::string>> headers;
    std::istringstream in(headerText);
    std::string line;
    // -1 remains when no status line is present.
    status = -1;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with("HTTP/")) {
            // Each status line starts a new block, so only the headers after the last one are
            // kept. A 100 Continue followed by a 206 yields the 206 headers and status.
            headers.clear();
            status = StatusFromHeaders(line);
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string value = line.substr(colon + 1);
        // Only leading spaces after the colon are dropped.
        value.erase(0, value.find_first_not_of(' '));
        headers.emplace_back(line.substr(0, colon), value);
    }
    return headers;
}

bool SameName(const std::string& a, const char* b)
{
    // Header names are compared without regard to case, as HTTP defines them.
    return strcasecmp(a.c_str(), b) == 0;
}

std::string Unquoted(std::string text)
{
    // Only one pair of surrounding quotes is removed; W/"x" stays as it is because it does not
    // start with a quote.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

} // namespace

std::string FailureText(const CZymRet& reply)
{
    // A non-zero Result is read as a CURLcode from the transport and wins over any service code.
    if (reply.Result != 0) {
        return curl_easy_strerror(static_cast<CURLcode>(reply.Result));
    }
    // A refusal whose body gave no Code gets a generic text.
    if (reply.Code.empty()) {
        return "the service refused the request";
    }
    return reply.Message.empty() ? reply.Code : reply.Code + ": " + reply.Message;
}

bool ListBuckets(const ServiceCall& call, std::vector<BucketEntry>& buckets, std::string& error)
{
    SigningInput input;
    input.date = FormatGmtDate(call.clock);
    input.verb = "GET";
    input.resource = "/";
    // The date is copied before `input` is moved into BuildAuthorization, so the Date header
    // matches the signed date.
    const std::string date = input.date;
    HttpRequest request;
    request.url = RequestUrl(call.host + "/");
    request.method = "GET";
    request.cancel = call.cancel;
    request.headers = {{"Authorization", BuildAuthorization(std::move(input), call.keys)}, {"Date", date}};
    curl_delegate curl;
    HttpResponse response;
    CZymRet reply;
    // A transport failure leaves no status to check, so only its result code is reported.
    if (!PerformRequest(curl, request, response)) {
        reply.Result = response.result;
        error = FailureText(reply);
        return false;
    }
    if (!IsSuccessStatus(StatusFromHeaders(response.headers))) {
        ParseReply(reply, response.body);
        error = FailureText(reply);
        return false;
    }
    tinyxml2::XMLDocument document;
    // Entries are read from root/Buckets/Bucket. A missing Buckets element gives an empty list and
    // success, and a missing child gives an empty field.
    if (document.Parse(response.body.data(), response.body.size()) != tinyxml2::XML_SUCCESS ||
        document.RootElement() == nullptr) {
        error = "the bucket list is not readable";
        return false;
    }
    const tinyxml2::XMLElement* list = document.RootElement()->FirstChildElement("Buckets");
    for (const tinyxml2::XMLElement* b = list != nullptr ? list->FirstChildElement("Bucket") : nullptr;
         b != nullptr; b = b->NextSiblingElement("Bucket")) {
        buckets.push_back({ChildText(b, "Name"), ChildText(b, "CreationDate"), ChildText(b, "Location")});
    }
    return true;
}

bool StatObject(const ServiceCall& call, const std::string& bucket, const std::string& key, ObjectInfo& info,
                std::string& error, bool* missing)
{
    // A one-byte range request comes first. The object is read again without a range only when the
    // service answers 416.
    for (const bool ranged : {true, false}) {
        ServiceRequest request;
        request.verb = "GET";
        request.bucket = bucket;
        request.key = key;
        if (ranged) {
            request.after = {{"Range", "bytes=0-0"}};
        } else {
            request.keepBody = false; // an empty object: nothing to hold
        }
        HttpResponse response;
        CZymRet reply;
        SendServiceRequest(call, request, &reply, response);
        // A transport failure stops at once, without trying the unranged request.
        if (response.result != 0) {
            error = FailureText(reply);
            return false;
        }
        int status = -1;
        auto headers = LastHeaderBlock(response.headers, status);
        if (status == 416 && ranged) {
            continue; // an empty object has no byte 0; read it whole
        }
        if (!IsSuccessStatus(status)) {
            // `missing` is set only on a failed status: true for 404 and false for any other
            // status.
            if (missing != nullptr) {
                *missing = status == 404;
            }
            error = FailureText(reply);
            return false;
        }
        info = ObjectInfo();
        for (auto& [name, value] : headers) {
            // A 206 reply carries the full size after the '/', so "bytes 0-0/12345" gives 12345. A
            // range header with no '/' gives 0. Neither range header is copied into info.headers.
            if (SameName(name, "Content-Range")) {
                const auto slash = value.rfind('/');
                info.size =
                    slash == std::string::npos ? 0 : std::strtoll(value.c_str() + slash + 1, nullptr, 10);
                continue;
            }
            if (SameName(name, "Content-Length")) {
                // Content-Length is the size only on a 200; on a 206 it is the one-byte range
                // length.
                if (status == 200) {
                    info.size = std::strtoll(value.c_str(), nullptr, 10);
                }
                continue;
            }
            if (SameName(name, "ETag")) {
                info.etag = Unquoted(value);
            } else if (SameName(name, "Last-Modified")) {
                info.lastModified = value;
            }
            info.headers.emplace_back(name, value);
        }
        return true;
    }
    // Reached only when the unranged request also answered 416.
    error = "the object cannot be read";
    return false;
}

namespace {

// Shared by the two callbacks of one StreamObject call. status stays -1 until a status line
// arrives, and body bytes before then count as error text.
struct StreamState
{
    int fd = -1;
    bool writeFailed = false;
    int status = -1;
    std::string errorBody;
};

size_t OnHeader(char* data, size_t size, size_t count, void* target)
{
    auto& state = *static_cast<StreamState*>(target);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // Each status line overwrites the last, so a final reply replaces an interim one.
        state.status = StatusFromHeaders(line);
    }
    return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* target)
{
    auto& state = *static_cast<StreamState*>(target);
    const std::string_view bytes(data, size * count);
    // A failed reply's body is kept for ParseReply and is not written to fd.
    if (!IsSuccessStatus(state.status)) {
        state.errorBody.append(bytes);
        return bytes.size();
    }
    if (!WriteAll(state.fd, bytes)) {
        state.writeFailed = true;
        // Returning less than the given size makes curl stop with a write error; writeFailed tells
        // that case apart from a transport failure.
        return 0;
    }
    return bytes.size();
}

} // namespace

bool StreamObject(const ServiceCall& call, const std::string& bucket, const std::string& key, int fd,
                  std::string& error)
{
    SigningInput input;
    input.date = FormatGmtDate(call.clock);
    input.verb = "GET";
    input.resource = "/" + bucket + "/" + key;
    const std::string date = input.date;
    const std::string authorization = BuildAuthorization(std::move(input), call.keys);
    ServiceRequest target;
    target.bucket = bucket;
    target.key = key;
    const std::string url = ServiceUrl(call, target);

    CurlHeaderList headers;
    // An empty "Expect:" header keeps curl from adding an Expect header of its own.
    if (!headers.Append("Expect:") || !headers.Append(("Date: " + date).c_str()) ||
        !headers.Append(("Authorization: " + authorization).c_str())) {
        error = "out of memory";
        return false;
    }
    curl_delegate curl;
    CURL* h = curl.handle();
    if (h == nullptr) {
        error = "cannot start a transfer";
        return false;
    }
    StreamState state;
    state.fd = fd;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    // The transfer is aborted when it stays below 1 byte per second for LowSpeedTime(call)
    // seconds.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, LowSpeedTime(call));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    WatchCancel(h, call.cancel.get());
    ApplyProxy(h, url);
    const CURLcode result = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    // The write failure is checked first, since curl then also returns an error code whose text
    // would hide the cause.
    if (state.writeFailed) {
        error = "cannot write the output";
        return false;
    }
    CZymRet reply;
    if (result != CURLE_OK) {
        reply.Result = result;
        error = FailureText(reply);
        return false;
    }
    if (!IsSuccessStatus(state.status)) {
        ParseReply(reply, state.errorBody);
        error = FailureText(reply);
        return false;
    }
    return true;
}

std::string PresignedUrl(const ServiceCall& call, const std::string& bucket, const std::string& key,
                         std::int64_t expires)
{
    SigningInput input;
    input.verb = "GET";
    // The expiry time takes the place of the date in the signed text, and the same number is sent
    // as Expires. The id and the signature are percent-encoded so they fit in a query string.
    input.date = std::to_string(expires);
    input.resource = "/" + bucket + "/" + key;
    const std::string signature = SignText(StringToSign(std::move(input)), call.keys);
    ServiceRequest target;
    target.bucket = bucket;
    target.key = key;
    return ServiceUrl(call, target) + "?ZYMAccessKeyId=" + PercentEncode(call.keys.id) +
           "&Expires=" + std::to_string(expires) + "&Signature=" + PercentEncode(signature);
}

} // namespace zym::cli
