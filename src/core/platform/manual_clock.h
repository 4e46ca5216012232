#pragma once
// A clock that moves only when told, for tests: they set the wall time, move both clocks on, and
// see the sleeps of the code under test, which move the clock forward instead of waiting. Reads
// and moves are safe from any thread; onSleep is set before the clock is handed out.
#include "platform/clock.h"

#include <atomic>
#include <functional>

namespace zym {

class ManualClock final : public Clock
{
public:
    explicit ManualClock(std::int64_t seconds = 0) { SetSeconds(seconds); }

    WallTime Wall() override { return WallTime(WallTime::duration(wall_.load())); }
    Instant Monotonic() override { return Instant(Duration(monotonic_.load())); }
    // Moves the clock on by `duration` (when positive), then tells onSleep.
    void Sleep(Duration duration) override
    {
        if (duration > Duration::zero()) {
            Advance(duration);
        }
        if (onSleep) {
            onSleep(duration);
        }
    }

    // The wall time only: the monotonic time keeps its course, as when a user sets the date.
    void SetSeconds(std::int64_t seconds)
    {
        wall_.store(std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(seconds)).count());
    }
    // Both clocks, as time passing moves them.
    void Advance(Duration duration)
    {
        monotonic_.fetch_add(duration.count());
        wall_.fetch_add(std::chrono::duration_cast<WallTime::duration>(duration).count());
    }

    std::function<void(Duration)> onSleep;

private:
    std::atomic<WallTime::rep> wall_{0};
    std::atomic<Duration::rep> monotonic_{0};
};

} // namespace zym
