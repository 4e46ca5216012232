// The download's block picker: which bytes a free connection takes next.
#include "transfer/block_picker.h"

#include <gtest/gtest.h>
#include <vector>

namespace zym {
namespace {

TEST(BlockPickerTest, TakesTheFirstUntakenBytesUpToTheirBlocksEnd)
{
    struct Case
    {
        const char* untaken; // progress-file text of the bytes no connection has taken
        std::int64_t blockSize;
        std::optional<ByteRange> expected;
    };
    const Case cases[] = {
        {"", 10, std::nullopt},
        {"0-99,", 10, ByteRange{0, 9}},
        {"0-4,", 10, ByteRange{0, 4}},           // the object ends inside the first block
        {"30-99,", 10, ByteRange{30, 39}},       // earlier blocks taken
        {"35-99,", 10, ByteRange{35, 39}},       // a block cut by a resume: its rest only
        {"35-37,50-99,", 10, ByteRange{35, 37}}, // a hole inside one block
        {"50-99,3-4,", 10, ByteRange{3, 4}},     // file order, not the larger interval
        {"0-9,20-29,", 10, ByteRange{0, 9}},     // two whole blocks: the first
        {"9-25,", 10, ByteRange{9, 9}},          // block boundaries are fixed at 0, 10, 20...
        {"0-99,", 1, ByteRange{0, 0}},
        {"0-99,", 0, ByteRange{0, 0}},     // a size below 1 counts as 1
        {"0-99,", 1000, ByteRange{0, 99}}, // one block larger than the object
        {"5242880-1073741823,", 5242880, ByteRange{5242880, 10485759}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextBlock(RangeList::FromText(c.untaken), c.blockSize), c.expected)
            << c.untaken << " in blocks of " << c.blockSize;
    }
}

// Connections that take blocks one after another, as the download's threads do, take every
// byte once and in file order, whatever holes a resume left.
TEST(BlockPickerTest, ConnectionsTakeEveryByteOnceInFileOrder)
{
    struct Case
    {
        const char* stored;
        std::int64_t size;
        std::int64_t blockSize;
        std::vector<ByteRange> expected;
    };
    const Case cases[] = {
        {"", 25, 10, {{0, 9}, {10, 19}, {20, 24}}},
        {"0-14,", 25, 10, {{15, 19}, {20, 24}}},
        {"3-5,12-27,", 30, 10, {{0, 2}, {6, 9}, {10, 11}, {28, 29}}},
        {"0-29,", 30, 10, {}},
    };
    for (const Case& c : cases) {
        RangeList untaken;
        untaken.Add({0, c.size - 1});
        const RangeList stored = RangeList::FromText(c.stored);
        for (const ByteRange& r : stored.Intervals()) {
            untaken.Subtract(r);
        }
        std::vector<ByteRange> taken;
        while (const auto next = NextBlock(untaken, c.blockSize)) {
            taken.push_back(*next);
            untaken.Subtract(*next);
        }
        EXPECT_EQ(taken, c.expected) << c.stored;
    }
}

} // namespace
} // namespace zym
