// The shared bandwidth limit, on a clock that only the limiter's own sleeps move forward.
#include "transfer/rate_limiter.h"

#include <gtest/gtest.h>
#include <vector>

namespace zym {
namespace {

using namespace std::chrono_literals;
using Clock = RateLimiter::Clock;

// A clock that stands still until something sleeps on it; each sleep is recorded, and a hook
// may act at a given moment (a limit changed by the user while connections wait).
struct FakeTime
{
    Clock::time_point now{std::chrono::seconds(1000)};
    std::vector<Clock::duration> sleeps;
    std::function<void(Clock::time_point)> onSleep;

    RateLimiter::Time Time()
    {
        return {[this] { return now; },
                [this](Clock::duration d) {
                    sleeps.push_back(d);
                    now += d;
                    if (onSleep) {
                        onSleep(now);
                    }
                }};
    }
    double Seconds() const { return std::chrono::duration<double>(now.time_since_epoch()).count() - 1000; }
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

TEST(RateLimiterTest, DebtIsTheBytesOverTheRate)
{
    struct Case
    {
        std::int64_t rate;
        std::vector<std::int64_t> takes; // at the same moment
        double expectedWait;             // after the last take, seconds
    };
    const Case cases[] = {
        {0, {1 << 30}, 0},                  // no limit: never a wait
        {1000, {100}, 0.1},                 // a fresh bucket holds nothing: owed
        {1 << 20, {1 << 20}, 1.0},          // a second's bytes at once: one second owed
        {1 << 20, {1 << 19, 1 << 19}, 1.0}, // two connections share the one bucket
        {100 * 1024, {16 * 1024}, 0.16},    // a small chunk at a low limit
        {10 * 1024 * 1024, {5 * 1024 * 1024, 5 * 1024 * 1024, 10 * 1024 * 1024}, 2.0},
    };
    for (const Case& c : cases) {
        FakeTime time;
        RateLimiter limiter(time.Time());
        limiter.SetRate(c.rate);
        Clock::duration wait{};
        for (std::int64_t bytes : c.takes) {
            wait = limiter.Take(bytes);
        }
        EXPECT_NEAR(Seconds(wait), c.expectedWait, 1e-6) << c.rate;
    }
}

TEST(RateLimiterTest, AnIdleBucketLetsOnlyAShortBurstThrough)
{
    FakeTime time;
    RateLimiter limiter(time.Time());
    limiter.SetRate(1 << 20);
    time.now += 60s; // a minute without traffic earns a tenth of a second, not a minute
    EXPECT_EQ(limiter.Take((1 << 20) / 10), Clock::duration::zero());
    EXPECT_NEAR(Seconds(limiter.Take(1 << 20)), 1.0, 1e-6);
}

TEST(RateLimiterTest, PaceSleepsInSlicesUntilPaidAndTheLongRunRateIsTheLimit)
{
    FakeTime time;
    RateLimiter limiter(time.Time());
    const std::int64_t rate = 20 * 1024 * 1024;
    limiter.SetRate(rate);
    ASSERT_EQ(limiter.Chunk(), RateLimiter::kMaxChunk);
    std::int64_t moved = 0;
    // Five connections taking turns, each a chunk at a time, for 1 GiB.
    while (moved < (std::int64_t{1} << 30)) {
        limiter.Pace(limiter.Chunk(), nullptr);
        moved += limiter.Chunk();
    }
    const double expected = static_cast<double>(moved) / rate;
    EXPECT_NEAR(time.Seconds(), expected, expected * 0.01);
    for (Clock::duration d : time.sleeps) {
        EXPECT_LE(d, RateLimiter::kSlice);
    }
}

TEST(RateLimiterTest, ARateChangeIsSeenWithinASlice)
{
    struct Case
    {
        std::int64_t newRate; // set 0.3 s into a 10-second debt (9.7 s left at the old rate)
        double expectedEnd;   // seconds when the wait ends
    };
    const Case cases[] = {
        {0, 0.3},                 // limit removed: the wait ends at once
        {10 * 1024 * 1024, 1.27}, // ten times the rate: the rest paid ten times faster
        {512 * 1024, 19.7},       // half the rate: the rest takes twice as long
    };
    for (const Case& c : cases) {
        FakeTime time;
        RateLimiter limiter(time.Time());
        limiter.SetRate(1024 * 1024);
        bool changed = false;
        time.onSleep = [&](Clock::time_point now) {
            if (!changed && now - Clock::time_point{std::chrono::seconds(1000)} >= 250ms) {
                changed = true;
                limiter.SetRate(c.newRate);
            }
        };
        limiter.Pace(10 * 1024 * 1024, nullptr);
        EXPECT_NEAR(time.Seconds(), c.expectedEnd, 0.11) << c.newRate;
    }
}

TEST(RateLimiterTest, AStopEndsTheWait)
{
    FakeTime time;
    RateLimiter limiter(time.Time());
    limiter.SetRate(1024);
    int looks = 0;
    limiter.Pace(1 << 20, [&] { return ++looks > 3; });
    EXPECT_EQ(time.sleeps.size(), 3u);
    EXPECT_LE(time.Seconds(), 0.31);
}

TEST(RateLimiterTest, ChunkFollowsTheRate)
{
    RateLimiter limiter;
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, RateLimiter::kMaxChunk},
        {1024, RateLimiter::kMinChunk},
        {1024 * 1024, 1024 * 1024 / 10},
        {100 * 1024 * 1024, RateLimiter::kMaxChunk},
    };
    for (const auto& [rate, chunk] : cases) {
        limiter.SetRate(rate);
        EXPECT_EQ(limiter.Chunk(), chunk) << rate;
    }
}

} // namespace
} // namespace zym
