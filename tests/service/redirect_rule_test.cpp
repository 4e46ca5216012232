// One redirect rule for every kind of request: a signed request never follows a redirect (its
// signature and credentials were made for one host), an unsigned fetch follows at most a few,
// over http and https only. Two loopback servers: "here" answers with a redirect, "elsewhere"
// (another host name and port) records whether anything reached it.
#include "loopback_http_server.h"
#include "service/download_to_file.h"
#include "service/http_transport.h"
#include "service/request_profile.h"
#include "service/service_operations.h"
#include "transfer/download_peer.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace zym;
using zymtest::HttpAnswer;
using zymtest::LoopbackHttpServer;
using zymtest::ReceivedRequest;

namespace {

// Keeps the bytes a download connection stores.
class MemorySink : public PieceSink
{
public:
    // Accepts every piece and never reports itself abandoned, so a download connection here can
    // only fail in the transport.
    bool Store(ByteRange, const char* data, std::string&) override { return true; }
    void Received(std::int64_t) override {}
    bool Abandoned() const override { return false; }
};

size_t KeepHeader(char* data, size_t size, size_t count, void* headers)
{
    static_cast<std::string*>(headers)->append(data, size * count);
    return size * count;
}

// As a libcurl read callback, returning 0 ends the upload at once, so the streamed upload sends an
// empty body.
size_t NoBody(char*, size_t, size_t, void*)
{
    return 0;
}

// Signed calls reach the server by host name and port with fixed keys, so every kind signs its
// request the same way.
ServiceCall CallTo(const LoopbackHttpServer& server)
{
    ServiceCall call;
    call.keys = {"id", "secret"};
    call.host = "localhost:" + std::to_string(server.port()); // b.localhost resolves to loopback
    return call;
}

// Each kind of request made against `here`; true when it reports success.
struct Kind
{
    // name labels the trace; signedRequest picks which outcome the first test expects; run reports
    // whether the request succeeded.
    const char* name;
    bool signedRequest;
    std::function<bool(const LoopbackHttpServer& here)> run;
};

const Kind kKinds[] = {
    {"service request (GET object)", true,
     [](const LoopbackHttpServer& here) {
         return GetObject(CallTo(here), "b", "k");
     }},
    {"service request (PUT object)", true,
     [](const LoopbackHttpServer& here) {
         CZymRet reply;
         return PutObject(CallTo(here), "b", "k", "body", {}, reply);
     }},
    {"streamed upload", true,
     [](const LoopbackHttpServer& here) {
         std::string reply, headers;
         return PutObjectStream(CallTo(here), "b", "k", 0, &KeepHeader, &NoBody, &headers, reply, false) ==
                    CURLE_OK &&
                StatusFromHeaders(headers) == 200;
     }},
    {"download connection", true,
     [](const LoopbackHttpServer& here) {
         MemorySink sink;
         CDownloadPeer peer(sink);
         // Asks for bytes 0 to 3 of a 4-byte object; the 206 answer with "bytes 0-3/4" from
         // elsewhere would complete it if the redirect were followed.
         return peer.Fetch(CallTo(here), "b", "k", ByteRange{0, 3}, 4).complete;
     }},
    {"unsigned fetch", false,
     [](const LoopbackHttpServer& here) {
         int status = 0;
         std::string body;
         return FetchText(here.Url("/doc"), status, body) && status == 200;
     }},
    {"package download", false,
     [](const LoopbackHttpServer& here) {
         std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
         return DownloadToFile(here.Url("/pkg"), "ua", file.get(), nullptr, nullptr);
     }},
};

} // namespace

TEST(RedirectRule, SignedRequestsNeverLeaveTheirHostUnsignedOnesFollowToAnother)
{
    // Each redirect status is tried with every kind, and new servers are made for each pair, so
    // request counts never carry over.
    for (const int status : {301, 302, 307, 308}) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(status));
            LoopbackHttpServer elsewhere([](const ReceivedRequest& r) {
                // Ranged requests get a matching 206 and others a 200, so any kind that followed
                // the redirect would report success.
                const bool ranged = r.head.find("\r\nRange: ") != std::string::npos;
                return LoopbackHttpServer::Answer{
                    ranged ? HttpAnswer(206, "Partial Content", "data", "Content-Range: bytes 0-3/4\r\n")
                           : HttpAnswer(200, "OK", "data")};
            });
            // The target names localhost and another port, so following it means leaving the host
            // of the original request.
            const std::string target = "http://localhost:" + std::to_string(elsewhere.port()) + "/moved";
            LoopbackHttpServer here([&](const ReceivedRequest&) {
                return LoopbackHttpServer::Answer{
                    HttpAnswer(status, "Moved", "", "Location: " + target + "\r\n")};
            });
            const bool ok = kind.run(here);
            // In every case here receives exactly one request; a signed request is never repeated
            // at here either.
            EXPECT_EQ(here.Requests().size(), 1u);
            if (kind.signedRequest) {
                EXPECT_FALSE(ok);
                EXPECT_TRUE(elsewhere.Requests().empty()) << elsewhere.Requests().front().head;
            } else {
                EXPECT_TRUE(ok);
                ASSERT_EQ(elsewhere.Requests().size(), 1u);
                // The unsigned kinds follow as a GET to the redirect's path.
                EXPECT_TRUE(elsewhere.Requests().front().head.starts_with("GET /moved "))
                    << elsewhere.Requests().front().head;
            }
        }
    }
}

TEST(RedirectRule, UnsignedFetchesStopAtOtherSchemesAndAfterAFewHops)
{
    struct Case
    {
        const char* name;
        std::string location; // "" = back to the same server (a loop)
        size_t requestsAtMost;
    };
    // ftp and file locations end the fetch after the first request. The loop redirects back to
    // here, so the first request plus kMaxRedirects followed hops are received before the fetch
    // gives up.
    const Case cases[] = {
        {"ftp", "ftp://127.0.0.1:1/x", 1},
        {"file", "file:///etc/passwd", 1},
        {"a loop", "", static_cast<size_t>(kMaxRedirects) + 1},
    };
    for (const Case& c : cases) {
        for (const bool package : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (package ? " package" : " fetch"));
            // location is declared before the server and captured by reference. A loop location
            // can then be filled in once here has its port; the handler reads it only when a
            // request arrives, which is after the fill.
            std::string location = c.location;
            LoopbackHttpServer here([&](const ReceivedRequest&) {
                return LoopbackHttpServer::Answer{
                    HttpAnswer(302, "Found", "", "Location: " + location + "\r\n")};
            });
            if (location.empty()) {
                location = here.Url("/again");
            }
            bool ok;
            if (package) {
                std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
                ok = DownloadToFile(here.Url("/pkg"), "ua", file.get(), nullptr, nullptr);
            } else {
                int status = 0;
                std::string body;
                ok = FetchText(here.Url("/doc"), status, body) && status == 200;
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(here.Requests().size(), c.requestsAtMost);
        }
    }
}

TEST(RedirectRule, OnlyHttpAndHttpsAreSpokenAtAll)
{
    // URLs with other schemes fail before any request and leave the body empty.
    for (const char* url : {"ftp://127.0.0.1:1/x", "file:///etc/hostname", "gopher://127.0.0.1:1/"}) {
        SCOPED_TRACE(url);
        int status = 0;
        std::string body;
        EXPECT_FALSE(FetchText(url, status, body));
        EXPECT_TRUE(body.empty());
    }
}
