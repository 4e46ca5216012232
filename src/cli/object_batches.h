#pragma once
// Deleting many objects: keys gathered into requests of at most 1,000 (the service's limit).
#include "output.h"
#include "service/service_operations.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zym::cli {

class DeleteBatch
{
public:
    static constexpr std::size_t kMaxKeys = 1000;
    DeleteBatch(ServiceCall call, std::string bucket, Output& out);
    ~DeleteBatch() { Flush(); }
    DeleteBatch(const DeleteBatch&) = delete;
    DeleteBatch& operator=(const DeleteBatch&) = delete;

    void Add(const std::string& key);
    // Sends what is gathered.
    void Flush();
    std::int64_t Deleted() const { return deleted_; }
    std::int64_t Failed() const { return failed_; }

private:
    ServiceCall call_;
    std::string bucket_;
    Output& out_;
    std::vector<std::string> keys_;
    std::int64_t deleted_ = 0;
    std::int64_t failed_ = 0;
};

struct DeleteTally
{
    std::int64_t deleted = 0;
    std::int64_t failed = 0;
    std::string error; // the listing failed
};

// Deletes every object whose key starts with prefix, listing and deleting a page at a time.
DeleteTally DeleteBelow(const ServiceCall& call, const std::string& bucket, const std::string& prefix,
                        Output& out);

} // namespace zym::cli
