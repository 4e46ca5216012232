#pragma once
// The one set of transfer options every libcurl handle of the program starts from, so that no
// request kind can drift from the others: certificates checked, no signals (requests run on
// worker threads), http and https only, a receive buffer, an optional cancel hook and one
// redirect rule.
#include "platform/cancel_token.h"

#include <atomic>
#include <curl/curl.h>

namespace zym {

enum class Redirects
{
    // Signed service requests: a signature is made for one host and one resource, so a
    // redirect is never followed; the 3xx reply is the answer (and counts as a failure).
    Never,
    // Unsigned fetches (update documents and packages): followed, http and https only, at most
    // kMaxRedirects times.
    Follow,
};

inline constexpr long kMaxRedirects = 5;
// libcurl's own default; the download connections ask for more (see download_peer.cpp).
inline constexpr long kDefaultReceiveBuffer = CURL_MAX_WRITE_SIZE;

struct RequestProfile
{
    Redirects redirects = Redirects::Never;
    long receiveBuffer = kDefaultReceiveBuffer;
    // At most one of the two; null leaves the handle's progress callback to the caller (the
    // transfer peers install their own, which also watch their stop).
    const CancelToken* cancel = nullptr;
    const std::atomic<bool>* stopFlag = nullptr;
};

// Sets the profile's options on the handle (after a curl_easy_reset, or on a fresh handle).
void ApplyRequestProfile(CURL* handle, const RequestProfile& profile);

} // namespace zym
