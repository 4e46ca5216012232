// The clock every part reads time through: the system's, and the manual one tests set.
#include "platform/manual_clock.h"

#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace zym {
namespace {

using namespace std::chrono_literals;

// Wall time in milliseconds since the epoch, so the ManualClock cases compare plain integers.
std::int64_t WallMs(Clock& clock)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.Wall().time_since_epoch()).count();
}

// The same for the monotonic instant; a new ManualClock's monotonic time starts at 0.
std::int64_t MonotonicMs(Clock& clock)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.Monotonic().time_since_epoch())
        .count();
}

TEST(SystemClock, SecondsAreTheSystemsTime)
{
    Clock& clock = SystemClock();
    EXPECT_EQ(&clock, &SystemClock()); // one clock for the whole run
    // The clock's seconds are bracketed by time() read before and after, each allowed one second
    // of slack.
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t seconds = clock.Seconds();
    const auto after = static_cast<std::int64_t>(std::time(nullptr));
    EXPECT_GE(seconds, before - 1); // time() may lag the finer clock by a tick
    EXPECT_LE(seconds, after + 1);
    const Clock::Instant first = clock.Monotonic();
    clock.Sleep(-1s); // nothing to wait for
    clock.Sleep(0s);
    EXPECT_GE(clock.Monotonic(), first);
}

// Each case starts a fresh clock at 1,000,000 s and records each duration passed to Sleep.
// SetSeconds moves only wall time (300 s gives 300,000 ms), Advance moves both without recording,
// and Sleep moves both and records; a negative sleep is recorded but moves nothing.
TEST(ManualClock, MovesOnlyWhenTold)
{
    struct Case
    {
        const char* what;
        std::function<void(ManualClock&)> act;
        std::int64_t wallMs;      // from 1,000,000 s
        std::int64_t monotonicMs; // from 0
        std::vector<Clock::Duration> sleeps;
    };
    const Case cases[] = {
        {"nothing", [](ManualClock&) {}, 0, 0, {}},
        {"the date set", [](ManualClock& c) { c.SetSeconds(1'000'300); }, 300'000, 0, {}},
        {"time passing", [](ManualClock& c) { c.Advance(1500ms); }, 1500, 1500, {}},
        {"a sleep", [](ManualClock& c) { c.Sleep(250ms); }, 250, 250, {250ms}},
        {"an empty sleep", [](ManualClock& c) { c.Sleep(-5ms); }, 0, 0, {-5ms}},
        {"sleeps add up",
         [](ManualClock& c) {
             // The total is 100 + 1000 + 100 = 1200 ms on both clocks, but only the two sleeps are
             // recorded.
             c.Sleep(100ms);
             c.Advance(1s);
             c.Sleep(100ms);
         },
         1200,
         1200,
         {100ms, 100ms}},
    };
    for (const Case& c : cases) {
        ManualClock clock(1'000'000);
        std::vector<Clock::Duration> sleeps;
        clock.onSleep = [&](Clock::Duration d) {
            sleeps.push_back(d);
        };
        c.act(clock);
        // 1,000,000 s is 1,000,000,000 ms, subtracted so only the case's offset is left.
        EXPECT_EQ(WallMs(clock) - 1'000'000'000, c.wallMs) << c.what;
        EXPECT_EQ(MonotonicMs(clock), c.monotonicMs) << c.what;
        EXPECT_EQ(sleeps, c.sleeps) << c.what;
    }
}

TEST(ManualClock, SecondsAreWholeAndMovesFromThreadsAddUp)
{
    // Seconds counts whole seconds, so 999 ms adds nothing and the next 1 ms adds one second.
    ManualClock clock(1'765'400'000);
    clock.Advance(999ms);
    EXPECT_EQ(clock.Seconds(), 1'765'400'000); // as time() counts: whole seconds only
    clock.Advance(1ms);
    EXPECT_EQ(clock.Seconds(), 1'765'400'001);

    std::vector<std::thread> threads;
    // 4 threads times 1000 sleeps of 1 ms add 4000 ms, for 5000 ms in all; the totals match only
    // if no concurrent Sleep loses an update.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                clock.Sleep(1ms);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(clock.Seconds(), 1'765'400'005);
    EXPECT_EQ(MonotonicMs(clock), 5000);
}

} // namespace
} // namespace zym
