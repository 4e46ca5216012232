/*
 * Signs one service request and sends it: date, verb, Content-MD5, content type, resource and the
 * x-zym headers go into the signature; the headers are sent as before, then Date and
 * Authorization, then after; the transport's 60- or 600-second variant runs it. A transfer that
 * did not complete sets only the reply's Result, while a completed one parses its body into the
 * reply whatever the status.
 */
#include "service/service_request.h"

#include "service/service_host.h"
#include "service/url_encoding.h"

namespace zym {

std::string ServiceUrl(const ServiceCall& call, const ServiceRequest& request)
{
    // The address form-encodes the key and uses urlSuffix in place of subResource when set, while
    // the signed resource below keeps the raw key and subResource.
    return RequestUrl(request.bucket + "." + call.host + "/" + FormEncode(request.key) +
                      (request.urlSuffix.empty() ? request.subResource : request.urlSuffix) + request.query);
}

bool SendServiceRequest(const ServiceCall& call, const ServiceRequest& request, CZymRet* reply,
                        HttpResponse& response)
{
    SigningInput input;
    input.date = FormatGmtDate(call.clock);
    input.verb = request.verb;
    input.contentMd5 = request.contentMd5;
    input.contentType = request.contentType;
    input.resource = "/" + request.bucket + "/" + request.key + request.subResource;
    input.headers = request.zymHeaders;
    // Copied before the move so the sent Date matches the signed one.
    const std::string date = input.date;
    const std::string authorization = BuildAuthorization(std::move(input), call.keys);

    HttpRequest http;
    http.url = ServiceUrl(call, request);
    http.method = request.verb;
    http.body = request.body;
    http.timeoutSeconds = call.timeoutSeconds;
    http.cancel = call.cancel;
    http.keepBody = request.keepBody;
    http.headers = request.before;
    if (request.dateFirst) {
        http.headers.emplace_back("Date", date);
        http.headers.emplace_back("Authorization", authorization);
    } else {
        http.headers.emplace_back("Authorization", authorization);
        http.headers.emplace_back("Date", date);
    }
    http.headers.insert(http.headers.end(), request.after.begin(), request.after.end());

    curl_delegate curl;
    const bool completed =
        request.longRequest ? PerformLongRequest(curl, http, response) : PerformRequest(curl, http, response);
    if (!completed) {
        if (reply != nullptr) {
            reply->Result = response.result;
        }
        return false;
    }
    if (reply != nullptr) {
        reply->Result = 0;
        ParseReply(*reply, response.body);
    }
    // A signed request never follows a redirect (request_profile.h): a 3xx answer means the
    // request was not carried out here, so it is no success.
    const int status = StatusFromHeaders(response.headers);
    return IsSuccessStatus(status) && status < 300;
}

} // namespace zym
