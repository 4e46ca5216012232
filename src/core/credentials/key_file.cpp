/*
 * Reads, writes and parses the key file: the kKeyFileMagic header followed by three blocks (check,
 * id, secret), each prefixed with its length as 4 bytes, lowest first. ReadKeyFile loads raw bytes
 * within the size limits and ParseKeyFile splits them back into blocks, while FormatKeyFile and
 * WriteKeyFile do the reverse.
 */
#include "credentials/key_file.h"

#include "platform/safe_file.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zym {
namespace {

// Lowest byte first: 300 gives 0x2C 0x01 0x00 0x00.
void AppendLength(std::string& out, std::size_t n)
{
    const auto v = static_cast<std::uint32_t>(n);
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

// Takes one length-prefixed block at `pos`; false when it would run past the end.
bool TakeBlock(std::string_view bytes, std::size_t& pos, std::string& block)
{
    // pos never passes the end here, so these remaining-length tests cannot wrap and avoid
    // computing pos + n.
    if (bytes.size() - pos < 4) {
        return false;
    }
    std::uint32_t n = 0;
    for (int k = 3; k >= 0; --k) {
        n = (n << 8) | static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(k)]);
    }
    pos += 4;
    // With 6 bytes left after the length, n = 7 is refused and n = 6 takes the rest.
    if (n > bytes.size() - pos) {
        return false;
    }
    block.assign(bytes.substr(pos, n));
    pos += n;
    return true;
}

} // namespace

std::string FormatKeyFile(const KeyPairBlocks& blocks)
{
    std::string out(kKeyFileMagic);
    for (const std::string* block : {&blocks.check, &blocks.id, &blocks.secret}) {
        AppendLength(out, block->size());
        out += *block;
    }
    return out;
}

std::optional<KeyPairBlocks> ParseKeyFile(std::string_view bytes)
{
    if (bytes.size() < kKeyFileMinSize || bytes.size() > kKeyFileMaxSize ||
        bytes.substr(0, 16) != kKeyFileMagic) {
        return std::nullopt;
    }
    KeyPairBlocks blocks;
    std::size_t pos = 16;
    // Bytes after the secret block are not checked.
    if (!TakeBlock(bytes, pos, blocks.check) || !TakeBlock(bytes, pos, blocks.id) ||
        !TakeBlock(bytes, pos, blocks.secret)) {
        return std::nullopt;
    }
    return blocks;
}

int WriteKeyFile(const std::string& path, std::string_view bytes)
{
    return ReplaceFileSafely(path, bytes, {FileSync::Full, 0600, path + ".zymtmp"});
}

KeyFileRead ReadKeyFile(const std::string& path, std::string& bytes, int& errorCode)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        errorCode = errno;
        return KeyFileRead::OpenFailed;
    }
    struct stat st
    {
    };
    // fstat on the opened descriptor checks the same file that is then read, whatever the path
    // names later.
    if (::fstat(fd.get(), &st) != 0) {
        errorCode = errno;
        return KeyFileRead::OpenFailed;
    }
    // A directory, device or pipe is refused as BadSize, and errorCode is left untouched on this
    // path.
    if (!S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kKeyFileMinSize) ||
        st.st_size > static_cast<off_t>(kKeyFileMaxSize)) {
        return KeyFileRead::BadSize;
    }
    bytes.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file or any other read error ends the loop; a short result still returns Ok and
        // is left for ParseKeyFile to judge.
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // A file that shrank while read is judged by what was read.
    bytes.resize(got);
    return KeyFileRead::Ok;
}

} // namespace zym
