#pragma once
// Easy handles kept between transfers: a handle remembers the connections it opened, so the next
// request of another task (the next small file) goes over a connection already open instead of a
// new one per file, as one curl process sending many files does.
#include <cstddef>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <vector>

namespace zym {

struct CurlCleanup
{
    void operator()(CURL* handle) const;
};
using CurlPtr = std::unique_ptr<CURL, CurlCleanup>;

class CurlHandlePool;

// One easy handle for one connection thread of a task; it goes back to its pool when the owner
// ends (or is cleaned up when there is no pool). Used by one thread at a time.
class PooledCurl
{
public:
    PooledCurl() = default;
    PooledCurl(CurlHandlePool* pool, CurlPtr handle) : pool_(pool), handle_(std::move(handle)) {}
    ~PooledCurl();
    PooledCurl(PooledCurl&& other) noexcept = default;
    PooledCurl& operator=(PooledCurl&& other) noexcept;
    PooledCurl(const PooledCurl&) = delete;
    PooledCurl& operator=(const PooledCurl&) = delete;

    CURL* get() const { return handle_.get(); }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    void Return();
    CurlHandlePool* pool_ = nullptr;
    CurlPtr handle_;
};

// The idle handles of one direction (all downloads, or all uploads), shared by their tasks.
class CurlHandlePool
{
public:
    // Idle handles kept at most (five tasks of five connections); more are cleaned up.
    static constexpr std::size_t kKeep = 25;
    explicit CurlHandlePool(std::size_t keep = kKeep) : keep_(keep) {}

    // The handle used last (its connection the likeliest still open), its options back at the
    // library's defaults, or a new one; without a pool always a new one. Holds no handle when
    // the library cannot allocate one.
    static PooledCurl Take(CurlHandlePool* pool);
    std::size_t Idle() const;

private:
    friend class PooledCurl;
    void Give(CurlPtr handle);

    const std::size_t keep_;
    mutable std::mutex lock_;
    std::vector<CurlPtr> idle_;
};

} // namespace zym
