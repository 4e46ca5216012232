#pragma once
// Whether a local file holds the bytes an object's ETag stands for: a plain-MD5 ETag against the
// file's MD5; a multipart ETag ("<md5 of the part MD5s>-<parts>") against the same checksum of the
// file cut into parts of the size the object was uploaded with, inferred from the object's size
// and part count (this client's own part size first, then the usual whole-MiB sizes). One read
// of the file serves every candidate part size.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zym {

enum class ContentMatch
{
    Same,
    Differs,
    Unknown, // the ETag tells nothing about the bytes (no MD5, no inferable part size), or the file cannot be
             // read
};

// The part count of a multipart ETag, 0 when the ETag is not of that form.
int MultipartCount(std::string_view etag);

// The part sizes that cut `size` bytes into exactly `parts` parts, most likely first.
std::vector<std::int64_t> CandidatePartSizes(std::int64_t size, int parts);

// The multipart checksum of a byte string cut into parts of partSize ("hex-N", lower case).
std::string MultipartEtagOf(std::string_view bytes, std::int64_t partSize);

ContentMatch CheckContent(const std::string& path, std::int64_t size, std::string_view etag);

class Md5Cache;
struct FileIdentity;

// CheckContent with the checksums `cache` keeps for the file's identity: an unchanged file is not
// read again. `hashed` (when given) counts the files read.
ContentMatch CheckContentCached(const FileIdentity& id, std::string_view etag, Md5Cache& cache,
                                std::int64_t* hashed = nullptr);

} // namespace zym
