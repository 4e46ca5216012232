#pragma once
// Which bytes a download connection fetches next. The object is cut into blocks of blockSize
// bytes from offset 0; a free connection takes the first block (in file order) that still has
// bytes no connection has taken, and only those bytes. The stored prefix then grows at the
// rate of all connections together, so the checksum that follows it keeps pace, and after a
// resume the holes are filled from the front.
#include "transfer/range_list.h"

#include <cstdint>
#include <optional>

namespace zym {

// The next range to fetch from `untaken` (the bytes no connection has taken): from its first
// byte to the end of that byte's block or of the interval, whichever comes first. Nothing when
// every byte is taken; a blockSize below 1 counts as 1.
std::optional<ByteRange> NextBlock(const RangeList& untaken, std::int64_t blockSize);

} // namespace zym
