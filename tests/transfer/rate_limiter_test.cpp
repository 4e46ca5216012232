// The shared bandwidth limit, on a clock that only the limiter's own sleeps move forward.
#include "platform/manual_clock.h"
#include "transfer/rate_limiter.h"

#include <gtest/gtest.h>
#include <vector>

namespace zym {
namespace {

using namespace std::chrono_literals;

// A clock that stands still until something sleeps on it; each sleep is recorded, and a hook
// may act after it (a limit changed by the user while connections wait).
struct FakeTime
{
    ManualClock clock;
    std::vector<Clock::Duration> sleeps;
    std::function<void()> onSleep;

    FakeTime()
    {
        clock.onSleep = [this](Clock::Duration d) {
            sleeps.push_back(d);
            if (onSleep) {
                onSleep();
            }
        };
    }
    FakeTime(const FakeTime&) = delete;
    FakeTime& operator=(const FakeTime&) = delete;
    double Seconds() { return std::chrono::duration<double>(clock.Monotonic().time_since_epoch()).count(); }
};

double Seconds(Clock::Duration d)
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
        RateLimiter limiter(time.clock);
        limiter.SetRate(c.rate);
        Clock::Duration wait{};
        for (std::int64_t bytes : c.takes) {
            wait = limiter.Take(bytes);
        }
        EXPECT_NEAR(Seconds(wait), c.expectedWait, 1e-6) << c.rate;
    }
}

TEST(RateLimiterTest, AnIdleBucketLetsOnlyAShortBurstThrough)
{
    FakeTime time;
    RateLimiter limiter(time.clock);
    limiter.SetRate(1 << 20);
    time.clock.Advance(60s); // a minute without traffic earns a tenth of a second, not a minute
    EXPECT_EQ(limiter.Take((1 << 20) / 10), Clock::Duration::zero());
    EXPECT_NEAR(Seconds(limiter.Take(1 << 20)), 1.0, 1e-6);
}

TEST(RateLimiterTest, PaceSleepsInSlicesUntilPaidAndTheLongRunRateIsTheLimit)
{
    FakeTime time;
    RateLimiter limiter(time.clock);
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
    for (Clock::Duration d : time.sleeps) {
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
        RateLimiter limiter(time.clock);
        limiter.SetRate(1024 * 1024);
        bool changed = false;
        time.onSleep = [&] {
            if (!changed && time.Seconds() >= 0.25) {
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
    RateLimiter limiter(time.clock);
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
