// Stopping the operation pool while its tasks wait on a service that never answers: the stop
// cancels their requests, which end aborted instead of running into their time limits.
#include "../ops_live/fake_progress.h"
#include "app/language_document.h"
#include "app/log.h"
#include "ops/copy_object_task.h"
#include "ops/delete_tasks.h"
#include "ops/transfer_control_task.h"
#include "platform/task_pool.h"
#include "service/curl_delegate.h"
#include "service/error_text.h"
#include "service/http_transport.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Accepts connections on 127.0.0.1 and never sends a byte.
class SilentListener
{
public:
    SilentListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    return; // the listener was shut down
                std::lock_guard g(lock_);
                accepted_.push_back(c);
                changed_.notify_all();
            }
        });
    }
    ~SilentListener()
    {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        for (int c : accepted_)
            ::close(c);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/stuck"; }
    bool WaitForConnections(std::size_t n)
    {
        std::unique_lock g(lock_);
        return changed_.wait_for(g, std::chrono::seconds(30), [&] { return accepted_.size() >= n; });
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<int> accepted_;
};

class StuckRequestTask : public zym::CBaseTask
{
public:
    StuckRequestTask(std::string url, std::vector<int>& results, std::mutex& lock)
        : url_(std::move(url)), results_(results), lock_(lock)
    {}
    void Run() override
    {
        zym::curl_delegate curl;
        zym::HttpRequest request;
        request.url = url_;
        request.method = "GET";
        request.cancel = StopToken();
        zym::HttpResponse response;
        zym::PerformRequest(curl, request, response); // 60 s limit unless cancelled
        std::lock_guard g(lock_);
        results_.push_back(response.result);
    }

private:
    std::string url_;
    std::vector<int>& results_;
    std::mutex& lock_;
};

TEST(OperationPoolStop, CancelsThreeRequestsStuckOnASilentService)
{
    SilentListener service;
    std::vector<int> results;
    std::mutex lock;
    zym::CTaskPool pool;
    ASSERT_TRUE(pool.Start(3));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pool.Post(std::make_unique<StuckRequestTask>(service.Url(), results, lock)));
    ASSERT_TRUE(service.WaitForConnections(3));

    const auto start = std::chrono::steady_clock::now();
    pool.Stop();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    RecordProperty("stop_ms", static_cast<int>(took.count()));
    std::printf("stop with three stuck requests: %lld ms\n", static_cast<long long>(took.count()));

    // Each request ended because it was cancelled, not because its 60 s limit ran out.
    EXPECT_EQ(results, (std::vector<int>{CURLE_ABORTED_BY_CALLBACK, CURLE_ABORTED_BY_CALLBACK,
                                         CURLE_ABORTED_BY_CALLBACK}));
    EXPECT_LT(took, std::chrono::seconds(30)); // generous: the limit it must not wait for is 60 s
}

// Every page operation that reaches the service without a transfer (a copy with its existence
// check, a delete, a header change) carries the pool's stop token: the program's shutdown, which
// stops the pool, ends them at once instead of waiting out their 60 s (a copy's 600 s) limit.
class RecordedReply : public zym::ReplyTarget
{
public:
    void Deliver(const std::string& text) const override
    {
        std::lock_guard g(lock_);
        texts_.push_back(text);
    }
    std::vector<std::string> Texts() const
    {
        std::lock_guard g(lock_);
        return texts_;
    }

private:
    mutable std::mutex lock_;
    mutable std::vector<std::string> texts_;
};

TEST(OperationPoolStop, CancelsTheRequestsOfCopyDeleteAndHeaderChange)
{
    SilentListener service;
    const std::string host = service.Url().substr(7, service.Url().find('/', 7) - 7); // 127.0.0.1:port
    const std::string port = host.substr(host.find(':'));
    // bucket.localhost resolves to loopback, so "localhost:port" reaches the silent listener.
    const auto callFor = [port](const std::string&) {
        zym::ServiceCall call;
        call.keys = {"id", "secret"};
        call.host = "localhost" + port;
        return call;
    };
    static zym::LanguageDocument language;
    static zym::Log log;
    const zym::OpsServices services{callFor, language, [] { return 0; }, log};
    zymtest::FakeProgress progress;
    const auto dialog = std::shared_ptr<zym::OperationProgress>(&progress, [](auto*) {});
    struct Case
    {
        const char* name;
        std::function<zym::TaskPtr(zym::ReplyTargetPtr)> make;
    };
    const std::string items =
        "\"bucket\":\"b\",\"location\":\"l\",\"list\":[{\"object\":\"k\",\"filesize\":1}]";
    const Case cases[] = {
        {"copy (its existence check)",
         [&](zym::ReplyTargetPtr reply) {
             return std::make_unique<zym::CCopyObjectTask>(
                 services, "{" + items + ",\"dstbucket\":\"d\",\"dstlocation\":\"l\",\"dstobject\":\"\"}",
                 reply, dialog);
         }},
        {"delete",
         [&](zym::ReplyTargetPtr reply) {
             return std::make_unique<zym::CDeleteObjectTask>(services, "{" + items + "}", reply, dialog);
         }},
        {"header change",
         [&](zym::ReplyTargetPtr reply) {
             zym::ControlServices control;
             control.callFor = callFor;
             control.log = &log;
             return std::make_unique<zym::CHandlerTask>(
                 "setMetaObject", "{\"bucket\":\"b\",\"object\":\"k\",\"location\":\"l\"}", reply, control);
         }},
    };
    const std::string aborted = zym::TransferErrorText(0, CURLE_ABORTED_BY_CALLBACK);
    std::size_t connections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = std::make_shared<RecordedReply>();
        zym::CTaskPool pool;
        ASSERT_TRUE(pool.Start(1));
        ASSERT_TRUE(pool.Post(c.make(reply)));
        ASSERT_TRUE(service.WaitForConnections(++connections));
        pool.Stop();
        // The reply names the abort, not the time limit the request would otherwise have met.
        ASSERT_EQ(reply->Texts().size(), 1u);
        EXPECT_NE(reply->Texts().front().find(aborted), std::string::npos) << reply->Texts().front();
    }
}

} // namespace
