/*
 * Supplies the real clock behind SystemClock: one function-local static RealClock, built on first
 * use, reading the system and steady clocks directly.
 */
#include "platform/clock.h"

#include <thread>

namespace zym {

namespace {

class RealClock final : public Clock
{
public:
    WallTime Wall() override { return std::chrono::system_clock::now(); }
    Instant Monotonic() override { return std::chrono::steady_clock::now(); }
    void Sleep(Duration duration) override
    {
        // A zero or negative duration returns at once.
        if (duration > Duration::zero()) {
            std::this_thread::sleep_for(duration);
        }
    }
};

} // namespace

Clock& SystemClock()
{
    static RealClock clock;
    return clock;
}

} // namespace zym
