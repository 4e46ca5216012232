#include "transfer/block_picker.h"

#include <algorithm>

namespace zym {

std::optional<ByteRange> NextBlock(const RangeList& untaken, std::int64_t blockSize)
{
    if (untaken.Empty()) {
        return std::nullopt;
    }
    blockSize = std::max<std::int64_t>(1, blockSize);
    ByteRange r = untaken.Intervals().front();
    // Block boundaries stay where they are whatever was taken before, so a resumed download
    // asks for the same aligned ranges as a fresh one.
    const std::int64_t blockEnd = (r.first / blockSize + 1) * blockSize - 1;
    r.last = std::min(r.last, blockEnd);
    return r;
}

} // namespace zym
