#include "transfer/rate_limiter.h"

#include <algorithm>
#include <thread>

namespace zym {

RateLimiter::RateLimiter()
    : RateLimiter(Time{[] { return Clock::now(); },
                       [](Clock::duration d) {
                           std::this_thread::sleep_for(d);
                       }})
{}

RateLimiter::RateLimiter(Time time) : time_(std::move(time)), last_(time_.now()) {}

void RateLimiter::SetRate(std::int64_t bytesPerSecond)
{
    const Clock::time_point now = time_.now();
    std::lock_guard g(lock_);
    RefillLocked(now); // what was earned at the old rate stays earned
    rate_ = std::max<std::int64_t>(0, bytesPerSecond);
    if (rate_ == 0) {
        balance_ = 0;
    }
}

std::int64_t RateLimiter::Rate() const
{
    std::lock_guard g(lock_);
    return rate_;
}

std::int64_t RateLimiter::Chunk() const
{
    const std::int64_t rate = Rate();
    return rate <= 0 ? kMaxChunk : std::clamp(rate / 10, kMinChunk, kMaxChunk);
}

void RateLimiter::RefillLocked(Clock::time_point now)
{
    if (now > last_ && rate_ > 0) {
        const double seconds = std::chrono::duration<double>(now - last_).count();
        // A burst after a pause is at most a tenth of a second's bytes (and one small chunk),
        // so an idle moment does not let the next second run at full speed.
        const double cap = std::max<double>(static_cast<double>(rate_) / 10, kMinChunk);
        balance_ = std::min(cap, balance_ + seconds * static_cast<double>(rate_));
    }
    last_ = std::max(last_, now);
}

RateLimiter::Clock::duration RateLimiter::DebtLocked() const
{
    if (rate_ <= 0 || balance_ >= 0) {
        return Clock::duration::zero();
    }
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(-balance_ / static_cast<double>(rate_)));
}

RateLimiter::Clock::duration RateLimiter::Take(std::int64_t bytes)
{
    const Clock::time_point now = time_.now();
    std::lock_guard g(lock_);
    if (rate_ <= 0) {
        return Clock::duration::zero();
    }
    RefillLocked(now);
    balance_ -= static_cast<double>(bytes);
    return DebtLocked();
}

void RateLimiter::Pace(std::int64_t bytes, const std::function<bool()>& stopped)
{
    Clock::duration wait = Take(bytes);
    while (wait > Clock::duration::zero() && !(stopped && stopped())) {
        time_.sleep(std::min(wait, kSlice));
        const Clock::time_point now = time_.now();
        std::lock_guard g(lock_);
        RefillLocked(now);
        wait = DebtLocked();
    }
}

} // namespace zym
