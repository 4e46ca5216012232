// The content check on real files: plain-MD5 ETags and multipart ETags of several part sizes,
// including a same-size change that only the checksum can see.
#include "platform/digest.h"
#include "scratch_folder.h"
#include "sync/content_check.h"
#include "transfer/transfer_task.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zym;

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

std::string Pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned x = seed;
    for (auto& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

struct TempFile
{
    explicit TempFile(const std::string& bytes) : path(folder.Write("content", bytes)) {}
    zymtest::ScratchFolder folder{"content"};
    std::string path;
};

} // namespace

TEST(ContentCheck, PlainMd5)
{
    const std::string bytes = Pattern(1000, 1);
    TempFile f(bytes);
    const std::string md5 = HexLower(Md5(bytes));
    std::string upper = md5;
    for (auto& c : upper) {
        c = static_cast<char>(std::toupper(c));
    }
    EXPECT_EQ(CheckContent(f.path, 1000, md5), ContentMatch::Same);
    EXPECT_EQ(CheckContent(f.path, 1000, upper), ContentMatch::Same);
    std::string changed = bytes;
    changed[500] ^= 1;
    EXPECT_EQ(CheckContent(f.path, 1000, HexLower(Md5(changed))), ContentMatch::Differs);
    EXPECT_EQ(CheckContent(f.path, 1000, "not-an-md5"), ContentMatch::Unknown);
    EXPECT_EQ(CheckContent("/nonexistent/file", 1000, md5), ContentMatch::Unknown);
}

TEST(ContentCheck, MultipartEtagsOfTheUsualPartSizes)
{
    // 12 MiB + 3 bytes: this client's own 5 MiB parts (3), and 8 MiB parts (2) from another tool.
    const std::string bytes = Pattern(12 * kMiB + 3, 2);
    TempFile f(bytes);
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    for (const std::int64_t part : {5 * kMiB, 8 * kMiB}) {
        const std::string etag = MultipartEtagOf(bytes, part);
        EXPECT_EQ(MultipartCount(etag), (size + part - 1) / part);
        EXPECT_EQ(CheckContent(f.path, size, etag), ContentMatch::Same) << part;
        std::string changed = bytes;
        changed[size - 2] ^= 0x40; // same size, one byte in the last part
        EXPECT_EQ(CheckContent(f.path, size, MultipartEtagOf(changed, part)), ContentMatch::Differs) << part;
    }
}

TEST(ContentCheck, TheChecksumOfPartsIsTheMd5OfThePartMd5s)
{
    const std::string a = Pattern(7, 3), b = Pattern(3, 4);
    EXPECT_EQ(MultipartEtagOf(a + b, 7), HexLower(Md5(Md5(a) + Md5(b))) + "-2");
}

TEST(ContentCheck, CandidatePartSizesCutTheSizeIntoThatManyParts)
{
    const struct
    {
        std::int64_t size;
        int parts;
        std::int64_t first; // the most likely size
    } cases[] = {
        {12 * kMiB, 3, 5 * kMiB},                         // this client's 5 MiB parts
        {100 * kMiB, 10, 10 * kMiB},                      // 10 MiB from the whole-MiB rounding
        {40000 * kMiB, 5000, BlockSizeFor(40000 * kMiB)}, // more than 5,000 parts of 5 MiB
    };
    for (const auto& c : cases) {
        const auto sizes = CandidatePartSizes(c.size, c.parts);
        ASSERT_FALSE(sizes.empty()) << c.size;
        EXPECT_EQ(sizes.front(), c.first) << c.size;
        for (const auto p : sizes) {
            EXPECT_EQ((c.size + p - 1) / p, c.parts) << c.size << " " << p;
        }
    }
    EXPECT_TRUE(CandidatePartSizes(10, 0).empty());
    EXPECT_EQ(MultipartCount("0123456789abcdef0123456789abcdef-12"), 12);
    EXPECT_EQ(MultipartCount("0123456789abcdef0123456789abcdef"), 0);
    EXPECT_EQ(MultipartCount("xyz-3"), 0);
}
