// The pool of idle transfer-library handles: what it keeps and hands out, and that a handle
// taken again reuses its open connection to a server that keeps connections alive.
#include "loopback_http_server.h"
#include "service/curl_handle_pool.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zym;
using zymtest::HttpAnswer;
using zymtest::LoopbackHttpServer;

namespace {

size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// One GET on a handle of the pool (or a handle of its own without one), as one connection of
// one task does; the number of connections the request had to open.
long GetOnce(CurlHandlePool* pool, const std::string& url)
{
    PooledCurl curl = CurlHandlePool::Take(pool);
    if (!curl) {
        return -1;
    }
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Discard);
    if (curl_easy_perform(curl.get()) != CURLE_OK) {
        return -1;
    }
    long opened = -1;
    curl_easy_getinfo(curl.get(), CURLINFO_NUM_CONNECTS, &opened);
    return opened;
}

TEST(CurlHandlePool, KeepsTheHandlesGivenBackUpToItsLimitAndHandsOutTheLastFirst)
{
    CurlHandlePool pool(2);
    CURL* first = nullptr;
    CURL* second = nullptr;
    {
        std::vector<PooledCurl> taken;
        for (int i = 0; i < 3; ++i) {
            taken.push_back(CurlHandlePool::Take(&pool));
            ASSERT_TRUE(taken.back());
        }
        first = taken[0].get();
        second = taken[1].get();
        EXPECT_NE(first, second);
        EXPECT_EQ(pool.Idle(), 0u);
    } // given back in order 0, 1, 2: the third is over the limit and cleaned up
    EXPECT_EQ(pool.Idle(), 2u);
    PooledCurl again = CurlHandlePool::Take(&pool);
    EXPECT_EQ(again.get(), second);
    EXPECT_EQ(pool.Idle(), 1u);

    PooledCurl moved = std::move(again);
    EXPECT_FALSE(again); // NOLINT(bugprone-use-after-move): the moved-from owner holds nothing
    moved = PooledCurl();
    EXPECT_EQ(pool.Idle(), 2u); // replacing the owner gave its handle back

    PooledCurl own = CurlHandlePool::Take(nullptr);
    EXPECT_TRUE(own);
    own = PooledCurl();
    EXPECT_EQ(pool.Idle(), 2u); // a handle without a pool goes nowhere
}

// The next task's connection goes over the connection the last one left open; handles without
// a pool open one each.
TEST(CurlHandlePool, AHandleTakenAgainReusesItsOpenConnection)
{
    const struct
    {
        bool pooled;
        std::vector<long> opened; // connections opened by each of three requests
        int accepted;             // connections the server accepted
    } cases[] = {{true, {1, 0, 0}, 1}, {false, {1, 1, 1}, 3}};
    for (const auto& c : cases) {
        LoopbackHttpServer server(
            [](const zymtest::ReceivedRequest&) {
                return LoopbackHttpServer::Answer{HttpAnswer(200, "OK", "body"), false};
            },
            true);
        CurlHandlePool pool;
        std::vector<long> opened;
        for (int i = 0; i < 3; ++i) {
            opened.push_back(GetOnce(c.pooled ? &pool : nullptr, server.Url("/f" + std::to_string(i))));
        }
        EXPECT_EQ(opened, c.opened) << "pooled " << c.pooled;
        EXPECT_EQ(server.Requests().size(), 3u);
        EXPECT_EQ(server.Connections(), c.accepted) << "pooled " << c.pooled;
    }
}

} // namespace
