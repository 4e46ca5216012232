/*
 * Decides whether a local file's bytes match an object's ETag. WantedOf turns the ETag into the
 * part sizes worth trying (0 meaning the plain MD5), ReadDigests reads the file once and feeds
 * every chunk to the whole-file MD5 and to one Candidate per part size, and the digests are then
 * compared with the lower-cased ETag. CheckContentCached first asks Md5Cache for each part size's
 * digest, reads the file only for the sizes with nothing cached, and stores what that read
 * computes.
 */
#include "sync/content_check.h"

#include "platform/digest.h"
#include "platform/unique_fd.h"
#include "sync/md5_cache.h"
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
    // Two hex digits make each byte and an odd last digit is dropped; a part's 32-digit MD5 hex
    // becomes its 16 raw bytes, which Finish counts by dividing by 16.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        raw.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return raw;
}

std::int64_t PartsOf(std::int64_t size, std::int64_t partSize)
{
    // Ceiling division: 12 MiB in 5 MiB parts gives (12 + 5 - 1) / 5 = 3 parts.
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
            // take never passes the end of the current part, so a chunk that crosses a boundary is
            // split: with 5-byte parts and inPart at 3, an 8-byte feed takes 2 and ends the part,
            // takes 5 and ends another, then takes 1, leaving inPart at 1.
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
        // A short last part is closed only here; a size that is an exact multiple already closed
        // its last part in Feed, so no empty part is added.
        if (inPart > 0) {
            EndPart();
        }
        // The MD5 of the joined raw part digests, then the part count: three parts give "<hex>-3".
        return HexLower(Md5(digests)) + "-" + std::to_string(digests.size() / 16);
    }
};

} // namespace

int MultipartCount(std::string_view etag)
{
    const auto dash = etag.find('-');
    // The dash must come right after 32 characters, and at least one character must follow it.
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
        // Checking count before each multiply keeps it inside int: once it passes 100000 any
        // further digit returns 0.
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
    // smallest is the least part size that still yields `parts` parts and wholeMiB rounds it up to
    // a whole MiB; 25 MiB in 3 parts gives smallest 8738134 bytes and wholeMiB 9 MiB.
    const std::int64_t smallest = (size + parts - 1) / parts;
    const std::int64_t wholeMiB = (smallest + kMiB - 1) / kMiB * kMiB;
    // The order sets the priority; each try is kept only when it yields exactly `parts` parts and
    // not seen before. For 25 MiB in 3 parts, 9 MiB, 8738134 bytes and 10 MiB stay, while 8 MiB (4
    // parts) and 15 MiB (2 parts) drop out.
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

namespace {

// What an ETag asks for: the part sizes whose checksum could give it (0: the plain MD5), and
// the ETag in lower case. Empty parts: nothing can be known.
struct Wanted
{
    std::vector<std::int64_t> parts;
    std::string etag;
};

Wanted WantedOf(std::int64_t size, std::string_view etag)
{
    Wanted w;
    // The multipart digests are lower-case hex, so the ETag is lowered once for every comparison.
    w.etag = Lower(etag);
    // A multipart ETag whose count no tried size matches leaves parts empty, and both checks then
    // answer Unknown without reading the file.
    if (IsPlainMd5(etag)) {
        w.parts.push_back(0);
    } else if (const int count = MultipartCount(etag); count > 0) {
        w.parts = CandidatePartSizes(size, count);
    }
    return w;
}

enum class Read
{
    Ok,
    Unreadable,
    WrongSize,
};

// One read of the file gives the checksum of every part size asked for (0: the plain MD5).
Read ReadDigests(const std::string& path, std::int64_t size, const std::vector<std::int64_t>& parts,
                 std::vector<std::string>& digests)
{
    Md5Stream whole;
    bool plain = false;
    std::vector<std::unique_ptr<Candidate>> candidates;
    for (const std::int64_t p : parts) {
        if (p == 0) {
            plain = true;
        } else {
            candidates.push_back(std::make_unique<Candidate>(p));
        }
    }
    // A file that cannot be opened or read is Unknown to the callers, not Differs.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return Read::Unreadable;
    }
    // Each 1 MiB chunk goes to every candidate in turn, so one pass over the file serves all part
    // sizes.
    std::vector<char> buffer(1 << 20);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            return Read::Unreadable;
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
    // A byte count other than the expected size means the file is not the one described, and no
    // digest is finished or returned.
    if (total != size) {
        return Read::WrongSize;
    }
    // digests follows the order of parts: the plain MD5 where p is 0, otherwise the next
    // candidate, which were created in that same order.
    auto next = candidates.begin();
    for (const std::int64_t p : parts) {
        digests.push_back(p == 0 ? whole.FinalHex() : (*next++)->Finish());
    }
    return Read::Ok;
}

} // namespace

ContentMatch CheckContent(const std::string& path, std::int64_t size, std::string_view etag)
{
    const Wanted w = WantedOf(size, etag);
    if (w.parts.empty()) {
        return ContentMatch::Unknown;
    }
    std::vector<std::string> digests;
    switch (ReadDigests(path, size, w.parts, digests)) {
    case Read::Unreadable:
        return ContentMatch::Unknown;
    case Read::WrongSize:
        return ContentMatch::Differs;
    case Read::Ok:
        break;
    }
    // None of the layouts this size can have in that many parts gives the ETag: the bytes differ
    // (or another tool chose an unusual part size; sending again is then the safe mistake).
    return std::find(digests.begin(), digests.end(), w.etag) != digests.end() ? ContentMatch::Same
                                                                              : ContentMatch::Differs;
}

ContentMatch CheckContentCached(const FileIdentity& id, std::string_view etag, Md5Cache& cache,
                                std::int64_t* hashed)
{
    const Wanted w = WantedOf(id.size, etag);
    if (w.parts.empty()) {
        return ContentMatch::Unknown;
    }
    std::vector<std::int64_t> missing;
    // A cached digest equal to the ETag answers at once; a cached one that differs rules out only
    // that part size; sizes with nothing cached are read below.
    for (const std::int64_t p : w.parts) {
        const std::optional<std::string> kept = cache.Find(id, p);
        if (kept && *kept == w.etag) {
            return ContentMatch::Same;
        }
        if (!kept) {
            missing.push_back(p);
        }
    }
    // Every size had a cached digest and none matched the ETag.
    if (missing.empty()) {
        return ContentMatch::Differs;
    }
    std::vector<std::string> digests;
    // The counter goes up before the read, so a read that fails is counted too.
    if (hashed != nullptr) {
        ++*hashed;
    }
    switch (ReadDigests(id.path, id.size, missing, digests)) {
    case Read::Unreadable:
        return ContentMatch::Unknown;
    case Read::WrongSize:
        return ContentMatch::Differs; // changed while it was read: nothing kept
    case Read::Ok:
        break;
    }
    // Digests are stored only after a full read of the expected size, so a file that changed
    // mid-read leaves the cache as it was.
    for (std::size_t i = 0; i < missing.size(); ++i) {
        cache.Store(id, missing[i], digests[i]);
    }
    return std::find(digests.begin(), digests.end(), w.etag) != digests.end() ? ContentMatch::Same
                                                                              : ContentMatch::Differs;
}

} // namespace zym
