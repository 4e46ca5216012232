#include "service/request_profile.h"

#include "service/curl_cancel.h"

namespace zym {

void ApplyRequestProfile(CURL* h, const RequestProfile& profile)
{
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // libcurl's defaults, set explicitly so that no earlier option or reset can lose them.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, profile.receiveBuffer);
    if (profile.redirects == Redirects::Follow) {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    } else {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 0L);
    }
    // Credentials never travel to a host the request was not made for.
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    if (profile.cancel != nullptr) {
        WatchCancel(h, profile.cancel);
    } else if (profile.stopFlag != nullptr) {
        WatchCancel(h, profile.stopFlag);
    }
}

} // namespace zym
