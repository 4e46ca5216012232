#include "sync/md5_cache.h"

namespace zym {

namespace {

constexpr int kWritesPerCommit = 1000;
// A row found again is marked used only when its mark is this many runs old: a no-change sync
// then reads the cache without writing a row for every file.
constexpr std::int64_t kRefreshAfterRuns = 16;

bool Prepare(SQLiteWrap& db)
{
    // A cache: a lost commit only costs a checksum computed again, so no flush to disk.
    return db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA busy_timeout=2000;") &&
           db.Exec(
               "CREATE TABLE IF NOT EXISTS digest(path TEXT NOT NULL, part INTEGER NOT NULL, "
               "size INTEGER NOT NULL, mtime INTEGER NOT NULL, inode INTEGER NOT NULL, md5 TEXT NOT NULL, "
               "used INTEGER NOT NULL, PRIMARY KEY(path, part)) WITHOUT ROWID;"
               "CREATE INDEX IF NOT EXISTS digest_used ON digest(used);");
}

} // namespace

std::unique_ptr<Md5Cache> Md5Cache::Open(const std::string& file, std::string& error, std::int64_t maxRows)
{
    std::unique_ptr<Md5Cache> cache(new Md5Cache(maxRows));
    bool ready = cache->db_.Open(file, false) && cache->db_.IsWhole() && Prepare(cache->db_);
    if (!ready && IsDamagedCode(cache->db_.lastError())) {
        cache->db_.TrashFile(); // only checksums that can be computed again
        ready = cache->db_.Open(file, false) && Prepare(cache->db_);
    }
    if (!ready) {
        error = "the checksum cache " + file + " cannot be used: " + cache->db_.LastErrorText();
        return nullptr;
    }
    SQLiteRecordSet rs;
    if (cache->db_.Query("SELECT coalesce(max(used), 0) FROM digest", rs) && rs.NextRow()) {
        cache->run_ = rs.GetInt64(0) + 1;
    }
    return cache;
}

Md5Cache::~Md5Cache()
{
    Flush();
}

bool Md5Cache::Write(std::string_view sql, const SqlParams& params)
{
    if (pendingWrites_ == 0 && !db_.Exec("BEGIN")) {
        return false;
    }
    const bool ok = db_.Exec(sql, params);
    if (++pendingWrites_ >= kWritesPerCommit) {
        db_.Exec("COMMIT");
        pendingWrites_ = 0;
    }
    return ok;
}

std::optional<std::string> Md5Cache::Find(const FileIdentity& id, std::int64_t partSize)
{
    SQLiteRecordSet rs;
    if (!db_.Query("SELECT size, mtime, inode, md5, used FROM digest WHERE path = ? AND part = ?",
                   {id.path, partSize}, rs) ||
        !rs.NextRow()) {
        return std::nullopt;
    }
    if (rs.GetInt64(0) != id.size || rs.GetInt64(1) != id.mtimeNs ||
        static_cast<std::uint64_t>(rs.GetInt64(2)) != id.inode) {
        return std::nullopt; // the file changed since: its row is replaced once it is read again
    }
    std::string digest = rs.GetText(3);
    const std::int64_t used = rs.GetInt64(4);
    rs.Finalize();
    if (used + kRefreshAfterRuns <= run_) {
        Write("UPDATE digest SET used = ? WHERE path = ? AND part = ?", {run_, id.path, partSize});
    }
    return digest;
}

void Md5Cache::Store(const FileIdentity& id, std::int64_t partSize, const std::string& digest)
{
    Write("INSERT OR REPLACE INTO digest(path, part, size, mtime, inode, md5, used) VALUES(?, ?, ?, ?, ?, ?, "
          "?)",
          {id.path, partSize, id.size, id.mtimeNs, static_cast<std::int64_t>(id.inode), digest, run_});
}

void Md5Cache::Flush()
{
    if (pendingWrites_ > 0) {
        db_.Exec("COMMIT");
        pendingWrites_ = 0;
    }
    SQLiteRecordSet rs;
    if (!db_.Query("SELECT count(*) FROM digest", rs) || !rs.NextRow()) {
        return;
    }
    const std::int64_t excess = rs.GetInt64(0) - maxRows_;
    rs.Finalize();
    if (excess > 0) {
        db_.Exec(
            "DELETE FROM digest WHERE (path, part) IN (SELECT path, part FROM digest ORDER BY used LIMIT ?)",
            {excess});
    }
}

} // namespace zym
