#include "sync/content_check.h"

#include "platform/digest.h"
#include "platform/unique_fd.h"
#include "transfer/md5_stream.h"
#include "transfer/transfer_task.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace zym {

namespace {

constexpr std::int64_t kMiB = std::int64_t{1024} * 1024;

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string RawFromHex(const std::string& hex)
{
    std::string raw;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        raw.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return raw;
}

std::int64_t PartsOf(std::int64_t size, std::int64_t partSize)
{
    return partSize <= 0 ? 0 : (size + partSize - 1) / partSize;
}

// The running checksum of one candidate part size.
struct Candidate
{
    std::int64_t partSize;
    std::int64_t inPart = 0;
    Md5Stream part;
    std::string digests; // raw MD5 of every finished part

    explicit Candidate(std::int64_t p) : partSize(p) {}
    void Feed(const char* data, std::int64_t length)
    {
        while (length > 0) {
            const std::int64_t take = std::min(length, partSize - inPart);
            part.Update(data, static_cast<size_t>(take));
            inPart += take;
            data += take;
            length -= take;
            if (inPart == partSize) {
                EndPart();
            }
        }
    }
    void EndPart()
    {
        digests += RawFromHex(part.FinalHex());
        part.Restart();
        inPart = 0;
    }
    std::string Finish()
    {
        if (inPart > 0) {
            EndPart();
        }
        return HexLower(Md5(digests)) + "-" + std::to_string(digests.size() / 16);
    }
};

} // namespace

int MultipartCount(std::string_view etag)
{
    const auto dash = etag.find('-');
    if (dash != 32 || dash + 1 >= etag.size()) {
        return 0;
    }
    for (std::size_t i = 0; i < 32; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(etag[i]))) {
            return 0;
        }
    }
    int count = 0;
    for (std::size_t i = dash + 1; i < etag.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(etag[i])) || count > 100000) {
            return 0;
        }
        count = count * 10 + (etag[i] - '0');
    }
    return count;
}

std::vector<std::int64_t> CandidatePartSizes(std::int64_t size, int parts)
{
    std::vector<std::int64_t> out;
    if (size <= 0 || parts <= 0) {
        return out;
    }
    const std::int64_t smallest = (size + parts - 1) / parts;
    const std::int64_t wholeMiB = (smallest + kMiB - 1) / kMiB * kMiB;
    std::vector<std::int64_t> tries{BlockSizeFor(size), wholeMiB, smallest};
    for (std::int64_t mib : {5, 8, 10, 15, 16, 32, 64, 100, 128, 256, 512}) {
        tries.push_back(mib * kMiB);
    }
    for (std::int64_t p : tries) {
        if (PartsOf(size, p) == parts && std::find(out.begin(), out.end(), p) == out.end()) {
            out.push_back(p);
        }
    }
    return out;
}

std::string MultipartEtagOf(std::string_view bytes, std::int64_t partSize)
{
    Candidate c(partSize);
    c.Feed(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return c.Finish();
}

ContentMatch CheckContent(const std::string& path, std::int64_t size, std::string_view etag)
{
    const bool plain = IsPlainMd5(etag);
    const int parts = plain ? 0 : MultipartCount(etag);
    std::vector<std::unique_ptr<Candidate>> candidates;
    Md5Stream whole;
    if (!plain) {
        for (std::int64_t p : CandidatePartSizes(size, parts)) {
            candidates.push_back(std::make_unique<Candidate>(p));
        }
        if (candidates.empty()) {
            return ContentMatch::Unknown;
        }
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return ContentMatch::Unknown;
    }
    std::vector<char> buffer(1 << 20);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            return ContentMatch::Unknown;
        }
        if (got == 0) {
            break;
        }
        total += got;
        if (plain) {
            whole.Update(buffer.data(), static_cast<size_t>(got));
        }
        for (auto& c : candidates) {
            c->Feed(buffer.data(), got);
        }
    }
    if (total != size) {
        return ContentMatch::Differs;
    }
    const std::string want = Lower(etag);
    if (plain) {
        return whole.FinalHex() == want ? ContentMatch::Same : ContentMatch::Differs;
    }
    for (auto& c : candidates) {
        if (c->Finish() == want) {
            return ContentMatch::Same;
        }
    }
    // None of the layouts this size can have in that many parts gives the ETag: the bytes differ
    // (or another tool chose an unusual part size; sending again is then the safe mistake).
    return ContentMatch::Differs;
}

} // namespace zym
