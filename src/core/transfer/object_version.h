#pragma once
// What the service holds under a key right now: its ETag and size, read with a one-byte ranged
// GET (the headers without the body). A download pins the version it started with and reads
// the new one when the service says the object changed; an upload asks whether its object was
// already put together.
#include "service/service_operations.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zym {

struct ObjectVersion
{
    std::string etag; // as the service sends it, double quotes included
    std::int64_t size = 0;
};

// nullopt when the object cannot be read (missing, refused, unreachable).
std::optional<ObjectVersion> ReadObjectVersion(const ServiceCall& call, const std::string& bucket,
                                               const std::string& key);

// The value of the first header called `name` (without regard to case) in a header block.
std::string HeaderValue(const std::string& headers, const char* name);

} // namespace zym
