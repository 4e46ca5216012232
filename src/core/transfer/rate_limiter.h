#pragma once
// A bandwidth limit shared by every connection of one direction (all downloads, or all
// uploads): a token bucket counted in bytes. A connection that has moved a chunk pays for it and
// then waits until the bucket is no longer in debt, so together the connections move no more
// than the rate, however many there are. The rate can change while connections wait: they look
// again at least every kSlice, so a new limit (or none) takes effect within that time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zym {

class RateLimiter
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kSlice = std::chrono::milliseconds(100);
    // Smallest and largest chunk a connection should move at once under a limit.
    static constexpr std::int64_t kMinChunk = std::int64_t{16} * 1024;
    static constexpr std::int64_t kMaxChunk = std::int64_t{256} * 1024;

    // The time source and the sleep; tests pass a clock that a sleep moves forward.
    struct Time
    {
        std::function<Clock::time_point()> now;
        std::function<void(Clock::duration)> sleep;
    };

    RateLimiter();
    explicit RateLimiter(Time time);

    // Bytes per second; 0 or less: no limit (debts are forgotten).
    void SetRate(std::int64_t bytesPerSecond);
    std::int64_t Rate() const;
    bool Limited() const { return Rate() > 0; }
    // The chunk a connection should move before paying: about a tenth of a second's bytes,
    // within kMinChunk..kMaxChunk; kMaxChunk without a limit.
    std::int64_t Chunk() const;

    // Counts `bytes` as moved now and returns how long the bucket stays in debt (zero when it
    // is not, or without a limit).
    Clock::duration Take(std::int64_t bytes);
    // Take, then sleep (slices of at most kSlice, looking at the rate again after each) until
    // the debt is paid or `stopped` returns true.
    void Pace(std::int64_t bytes, const std::function<bool()>& stopped);

private:
    // Adds what the time since the last refill earned, up to a tenth of a second's bytes.
    void RefillLocked(Clock::time_point now);
    Clock::duration DebtLocked() const;

    Time time_;
    mutable std::mutex lock_;
    std::int64_t rate_ = 0;
    double balance_ = 0; // bytes that may still be moved at once; negative: owed
    Clock::time_point last_{};
};

} // namespace zym
