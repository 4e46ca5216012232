// How a copy on the service is cut: the copy's ETag must equal the source's wherever the source's
// layout allows it, or every later run copies the object again.
#include "remote_copy.h"

#include <gtest/gtest.h>

using namespace zym::cli;

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
const std::string kPlain = "0123456789abcdef0123456789abcdef";

TEST(CopyPartSize, OneRequestWhereTheETagSurvivesItPartsElsewhere)
{
    const struct
    {
        const char* what;
        std::int64_t size;
        std::int64_t requested;
        std::string etag;
        std::int64_t expected; // -1: some part size (the copy goes in parts)
    } cases[] = {
        {"small plain source", 10 * kMiB, 0, kPlain, 0},
        {"large plain source", 100 * kMiB, 0, kPlain, 0},
        {"plain source at the single-copy limit", kSingleCopyLimit, 0, kPlain, 0},
        {"plain source above the limit", kSingleCopyLimit + 1, 0, kPlain, -1},
        {"large source, ETag unknown", 100 * kMiB, 0, "", -1},
        {"small source, ETag unknown", 10 * kMiB, 0, "", 0},
        {"multipart source: its own part size", 100 * kMiB, 0, kPlain + "-10", 10 * kMiB},
        {"a requested part size", 100 * kMiB, 8 * kMiB, kPlain, -1},
        {"a requested part size above the object", 6 * kMiB, 8 * kMiB, kPlain, 0},
    };
    for (const auto& c : cases) {
        const std::int64_t got = CopyPartSize(c.size, c.requested, c.etag);
        if (c.expected < 0) {
            EXPECT_GE(got, 5 * kMiB) << c.what;
            EXPECT_LE((c.size + got - 1) / got, 10000) << c.what;
        } else {
            EXPECT_EQ(got, c.expected) << c.what;
        }
    }
}

} // namespace
