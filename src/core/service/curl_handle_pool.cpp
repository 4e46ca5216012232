/*
 * Reuses libcurl easy handles between transfers: Take hands out the most recently given idle
 * handle, or a fresh one, inside a PooledCurl, and that wrapper's destructor or move assignment
 * passes it back through Give. Give resets the handle's options and keeps it only while fewer than
 * keep_ are idle; lock_ guards the idle list.
 */
#include "service/curl_handle_pool.h"

namespace zym {

void CurlCleanup::operator()(CURL* handle) const
{
    curl_easy_cleanup(handle);
}

PooledCurl::~PooledCurl()
{
    Return();
}

PooledCurl& PooledCurl::operator=(PooledCurl&& other) noexcept
{
    if (this != &other) {
        Return();
        handle_ = std::move(other.handle_);
        pool_ = other.pool_;
    }
    return *this;
}

void PooledCurl::Return()
{
    if (handle_ && pool_ != nullptr) {
        pool_->Give(std::move(handle_));
    }
    // After Give the handle has already been moved out; without a pool this cleans it up.
    handle_.reset();
}

PooledCurl CurlHandlePool::Take(CurlHandlePool* pool)
{
    if (pool != nullptr) {
        std::lock_guard g(pool->lock_);
        if (!pool->idle_.empty()) {
            CurlPtr handle = std::move(pool->idle_.back());
            pool->idle_.pop_back();
            return {pool, std::move(handle)};
        }
    }
    return {pool, CurlPtr(curl_easy_init())};
}

void CurlHandlePool::Give(CurlPtr handle)
{
    // Options (callbacks pointing at the ended task, headers) are forgotten; the open
    // connections, the name cache and the session cache stay.
    curl_easy_reset(handle.get());
    std::lock_guard g(lock_);
    if (idle_.size() < keep_) {
        idle_.push_back(std::move(handle));
    }
}

std::size_t CurlHandlePool::Idle() const
{
    std::lock_guard g(lock_);
    return idle_.size();
}

} // namespace zym
