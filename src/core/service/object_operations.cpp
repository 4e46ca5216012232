// Requests on one object: copy, header change, delete, read, put, streamed upload, and the
// upload-callback notice.
#include "service/content_type.h"
#include "service/proxy.h"
#include "service/request_profile.h"
#include "service/service_host.h"
#include "service/service_operations.h"
#include "service/service_request.h"
#include "service/url_encoding.h"

namespace zym {

namespace {

std::string CopySource(const std::string& bucket, const std::string& key)
{
    // For bucket "b" and key "dir/a b" this gives "/b/dir/a b", unlike the form-encoded key in the
    // address.
    return "/" + bucket + "/" + key; // raw text, sent and signed as it is
}

} // namespace

bool CopyObject(const ServiceCall& call, const std::string& targetBucket, const std::string& targetKey,
                const std::string& sourceBucket, const std::string& sourceKey, CZymCopyRet& reply)
{
    ServiceRequest request;
    request.verb = "PUT";
    request.bucket = targetBucket;
    request.key = targetKey;
    // The copy source is both signed (zymHeaders) and sent (before), and longRequest selects the
    // 600-second limit.
    const std::string source = CopySource(sourceBucket, sourceKey);
    request.zymHeaders = {{"x-zym-copy-source", source}};
    request.before = {{"x-zym-copy-source", source}};
    request.longRequest = true;
    return SendServiceRequest(call, request, &reply);
}

bool ReplaceObjectHeaders(const ServiceCall& call, const std::string& bucket, const std::string& key,
                          CZymCopyRet& reply, const HeaderList& headers)
{
    ServiceRequest request;
    request.verb = "PUT";
    request.bucket = bucket;
    request.key = key;
    // Only the first header named exactly "Content-Type" is signed as the content type; the whole
    // list is still sent after Date and Authorization.
    for (const auto& [name, value] : headers) {
        if (name == "Content-Type") {
            request.contentType = value;
            break;
        }
    }
    const std::string source = CopySource(bucket, key);
    request.zymHeaders = {{"x-zym-copy-source", source}};
    request.before = {{"x-zym-copy-source", source}};
    request.after = headers;
    return SendServiceRequest(call, request, &reply);
}

bool DeleteObject(const ServiceCall& call, const std::string& bucket, const std::string& key, CZymRet& reply)
{
    ServiceRequest request;
    request.verb = "DELETE";
    request.bucket = bucket;
    request.key = key;
    // Date is sent ahead of Authorization in the header list.
    request.dateFirst = true;
    return SendServiceRequest(call, request, &reply);
}

bool GetObject(const ServiceCall& call, const std::string& bucket, const std::string& key)
{
    ServiceRequest request;
    request.verb = "GET";
    request.bucket = bucket;
    request.key = key;
    // With keepBody false the transport drops the body, and with no reply model nothing is parsed;
    // only the verdict is left.
    request.keepBody = false;
    return SendServiceRequest(call, request, nullptr);
}

ObjectPresence HeadObject(const ServiceCall& call, const std::string& bucket, const std::string& key,
                          CZymRet& reply)
{
    ServiceRequest request;
    request.verb = "HEAD";
    request.bucket = bucket;
    request.key = key;
    HttpResponse response;
    if (SendServiceRequest(call, request, &reply, response)) {
        return ObjectPresence::Present;
    }
    // SendServiceRequest sets Result to the transport's code when the transfer did not complete
    // and to 0 otherwise, so nonzero means a transport failure.
    if (reply.Result != 0) {
        return ObjectPresence::Unknown;
    }
    const int status = StatusFromHeaders(response.headers);
    if (status == 404) {
        return ObjectPresence::Absent;
    }
    // A HEAD reply has no document, so Code is usually still empty and is named from the status:
    // 403 gives "AccessDenied", 503 "ServiceUnavailable", 502 "InternalError", 301 "HTTP 301", an
    // unreadable status line "HTTP -1".
    if (reply.Code.empty()) {
        reply.Code = status == 403   ? "AccessDenied"
                     : status == 503 ? "ServiceUnavailable"
                     : status >= 500 ? "InternalError"
                                     : "HTTP " + std::to_string(status);
    }
    return ObjectPresence::Unknown;
}

bool ReadObject(const ServiceCall& call, const std::string& bucket, const std::string& key,
                HttpResponse& response, CZymRet& reply)
{
    ServiceRequest request;
    request.verb = "GET";
    request.bucket = bucket;
    request.key = key;
    // No reply model is passed, so the body stays in response for the caller; Result is copied
    // here, and an error document is parsed only when the transfer completed with a failing
    // status.
    const bool ok = SendServiceRequest(call, request, nullptr, response);
    reply.Result = response.result;
    if (!ok && response.result == 0) {
        ParseReply(reply, response.body);
    }
    return ok;
}

bool PutObject(const ServiceCall& call, const std::string& bucket, const std::string& key,
               const std::string& body, const HeaderList& headers, CZymRet& reply)
{
    ServiceRequest request;
    request.verb = "PUT";
    request.bucket = bucket;
    request.key = key;
    request.body = body;
    // The content type comes from the key and is both signed and sent first; of the caller's
    // headers only those starting with "x-zym-" (case-sensitive) are signed, while all of them are
    // sent after Date and Authorization.
    request.contentType = ContentTypeOf(key);
    request.before = {{"Content-Type", request.contentType}};
    for (const auto& [name, value] : headers) {
        if (name.starts_with("x-zym-")) {
            request.zymHeaders.push_back({name, value});
        }
    }
    request.after = headers;
    return SendServiceRequest(call, request, &reply);
}

bool NotifyUploadCallback(const std::string& address, const std::string& bucket, const std::string& key,
                          long timeoutSeconds, CancelTokenPtr cancel)
{
    // An unsigned plain request: no keys, no Date, and the default profile, so a redirect from the
    // address is not followed.
    HttpRequest request;
    request.cancel = std::move(cancel);
    request.url = RequestUrl(address);
    request.method = "PUT";
    request.body = "bucket=" + FormEncode(bucket) + "&object=" + FormEncode(key);
    // A value of 0 or less falls back to the transport's 60-second limit.
    request.timeoutSeconds = timeoutSeconds;
    curl_delegate curl;
    HttpResponse response;
    // True needs both a completed transfer and a status that IsSuccessStatus accepts.
    return PerformRequest(curl, request, response) && IsSuccessStatus(StatusFromHeaders(response.headers));
}

namespace {

// Returning the full count keeps libcurl going; any other value would abort the upload.
size_t AppendReply(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

} // namespace

int PutObjectStream(const ServiceCall& call, const std::string& bucket, const std::string& key,
                    std::int64_t size, CurlDataCallback headerCallback, CurlDataCallback readCallback,
                    void* transfer, std::string& replyText, bool sendDisposition)
{
    // The signature covers date, verb, the key-derived content type and the raw resource; no x-zym
    // header and not the Content-Disposition are signed.
    SigningInput input;
    input.date = FormatGmtDate(call.clock);
    input.verb = "PUT";
    input.contentType = ContentTypeOf(key);
    input.resource = "/" + bucket + "/" + key;
    // Copied before input is moved, so the sent Date and Content-Type are the signed ones.
    const std::string date = input.date;
    const std::string contentType = input.contentType;
    const std::string authorization = BuildAuthorization(std::move(input), call.keys);

    CurlHeaderList headers;
    // An empty "Expect:" stops libcurl from adding its own Expect header, so the body goes without
    // waiting for a 100-continue reply.
    bool listOk = headers.Append("Expect:");
    if (sendDisposition) {
        listOk = listOk && headers.Append(("Content-Disposition: " + DispositionOf(key)).c_str());
    }
    listOk = listOk && headers.Append(("Content-Type: " + contentType).c_str()) &&
             headers.Append(("Date: " + date).c_str()) &&
             headers.Append(("Authorization: " + authorization).c_str());
    curl_delegate curl;
    CURL* h = curl.handle();
    if (h == nullptr || !listOk) {
        return h == nullptr ? CURLE_FAILED_INIT : CURLE_OUT_OF_MEMORY;
    }
    ServiceRequest target;
    target.bucket = bucket;
    target.key = key;
    const std::string url = ServiceUrl(call, target);

    curl_easy_reset(h);
    RequestProfile profile;
    profile.cancel = call.cancel.get();
    ApplyRequestProfile(h, profile);
    // Aborts when fewer than 1 byte per second moves for LowSpeedTime seconds, 30 by default.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, LowSpeedTime(call));
    curl_easy_setopt(h, CURLOPT_HEADER, 0L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, transfer);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readCallback);
    curl_easy_setopt(h, CURLOPT_READDATA, transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendReply);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &replyText);
    // A body from the read callback, of a size known in advance.
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // A known length lets libcurl send a Content-Length instead of a chunked body.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    if (call.timeoutSeconds > 0) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT, call.timeoutSeconds);
    }
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    ApplyProxy(h, url);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    const CURLcode result = curl_easy_perform(h);
    // The handle must not keep pointing at the list, which is freed when headers leaves scope.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    return result;
}

} // namespace zym
