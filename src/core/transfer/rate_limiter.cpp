#include "transfer/rate_limiter.h"

#include <algorithm>

namespace zym {

RateLimiter::RateLimiter(Clock& clock) : clock_(clock), last_(clock_.Monotonic()) {}

void RateLimiter::SetRate(std::int64_t bytesPerSecond)
{
    const Clock::Instant now = clock_.Monotonic();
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

void RateLimiter::RefillLocked(Clock::Instant now)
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

Clock::Duration RateLimiter::DebtLocked() const
{
    if (rate_ <= 0 || balance_ >= 0) {
        return Clock::Duration::zero();
    }
    return std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(-balance_ / static_cast<double>(rate_)));
}

Clock::Duration RateLimiter::Take(std::int64_t bytes)
{
    const Clock::Instant now = clock_.Monotonic();
    std::lock_guard g(lock_);
    if (rate_ <= 0) {
        return Clock::Duration::zero();
    }
    RefillLocked(now);
    balance_ -= static_cast<double>(bytes);
    return DebtLocked();
}

void RateLimiter::Pace(std::int64_t bytes, const std::function<bool()>& stopped)
{
    Clock::Duration wait = Take(bytes);
    while (wait > Clock::Duration::zero() && !(stopped && stopped())) {
        clock_.Sleep(std::min(wait, kSlice));
        const Clock::Instant now = clock_.Monotonic();
        std::lock_guard g(lock_);
        RefillLocked(now);
        wait = DebtLocked();
    }
}

} // namespace zym
