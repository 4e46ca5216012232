// A piece of work's own stop (one sync preview) beside the stop of all the work (the pool's).
#include "platform/cancel_token.h"

#include <gtest/gtest.h>
#include <thread>

namespace zym {
namespace {

TEST(CancelToken, APieceStopsOnItsOwnOrWithTheWholeButNeverStopsTheWhole)
{
    auto whole = std::make_shared<CancelToken>();
    CancelToken a(whole);
    CancelToken b(whole);
    a.Cancel();
    EXPECT_TRUE(a.IsCancelled());
    EXPECT_FALSE(b.IsCancelled()) << "a sibling goes on";
    EXPECT_FALSE(whole->IsCancelled()) << "the whole goes on";
    whole->Cancel();
    EXPECT_TRUE(b.IsCancelled());
    EXPECT_TRUE(b.WaitFor(std::chrono::milliseconds(0)));
    EXPECT_FALSE(CancelToken(nullptr).IsCancelled());
}

TEST(CancelToken, AWaitEndsAtItsOwnCancel)
{
    CancelToken piece(std::make_shared<CancelToken>());
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        piece.Cancel();
    });
    EXPECT_TRUE(piece.WaitFor(std::chrono::minutes(10)));
    stopper.join();
}

} // namespace
} // namespace zym
