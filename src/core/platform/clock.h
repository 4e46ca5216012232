#pragma once
// The one place the program reads time. Wall time (seconds since 1970, or finer) stamps what
// people and the service read: Date headers, log lines, queue and history times. Monotonic time
// measures intervals, rates and time-outs, and never jumps when the wall clock is set. Sleep
// waits on the same monotonic time, so a test clock that a sleep moves forward runs a paced loop
// without waiting. Parts whose timing tests control take a Clock&; the rest use SystemClock().
#include <chrono>
#include <cstdint>

namespace zym {

class Clock
{
public:
    using WallTime = std::chrono::system_clock::time_point;
    using Instant = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;

    virtual WallTime Wall() = 0;
    virtual Instant Monotonic() = 0;
    // Waits `duration` of monotonic time (no wait when it is zero or less).
    virtual void Sleep(Duration duration) = 0;

    // Whole seconds since 1970, as time() gives them.
    std::int64_t Seconds()
    {
        return std::chrono::floor<std::chrono::seconds>(Wall().time_since_epoch()).count();
    }
};

// The system's clocks. Safe from any thread; it lives for the whole run. A condition variable's
// deadline (a timer thread's next run) is taken from it, since the wait counts real time.
Clock& SystemClock();

} // namespace zym
