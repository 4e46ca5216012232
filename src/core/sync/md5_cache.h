#pragma once
// The checksums of local files a sync has read, so that a sync that finds nothing changed reads
// no file again. A digest is kept for a file's identity (path, size, modification time in
// nanoseconds, inode) and a part size (0: the plain MD5; else the multipart checksum of that
// part size); any change of the identity makes it unknown. One SQLite file, at most maxRows
// rows: the rows used longest ago go first.
#include "store/sqlite_wrap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zym {

struct FileIdentity
{
    std::string path;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t inode = 0;
};

class Md5Cache
{
public:
    // Opens (creating) the cache file; nullptr with `error` set when it cannot be used. A damaged
    // file is moved aside and started again: it only holds what can be computed again.
    static std::unique_ptr<Md5Cache> Open(const std::string& file, std::string& error,
                                          std::int64_t maxRows = 2'000'000);
    ~Md5Cache();
    Md5Cache(const Md5Cache&) = delete;
    Md5Cache& operator=(const Md5Cache&) = delete;

    // The digest stored for this identity and part size, when the identity is unchanged.
    std::optional<std::string> Find(const FileIdentity& id, std::int64_t partSize);
    void Store(const FileIdentity& id, std::int64_t partSize, const std::string& digest);
    // Commits what was stored and trims the file to maxRows.
    void Flush();

private:
    explicit Md5Cache(std::int64_t maxRows) : maxRows_(maxRows) {}
    bool Write(std::string_view sql, const SqlParams& params);

    SQLiteWrap db_;
    std::int64_t maxRows_;
    std::int64_t run_ = 0;  // this run's number: a row's "used" is the last run that needed it
    int pendingWrites_ = 0; // writes in the open transaction
};

} // namespace zym
