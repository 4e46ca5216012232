/*
 * Wraps one SQLite connection behind a mutex: public methods take lock_ and call the Locked
 * helpers, which work on db_ and record failures through Fail. Exec with parameters reuses
 * prepared statements from cache_, binding without copying, then resets them after stepping to the
 * end. Query prepares a fresh statement into an SQLiteRecordSet that the caller steps outside the
 * lock, so its bindings are copied. BackupFile, IsWhole, TrashFile and RestoreFromBackup together
 * check a file, keep a verified copy beside it and put that copy back after damage.
 */
#include "store/sqlite_wrap.h"

#include "platform/trash.h"

#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <string_view>
#include <system_error>

namespace zym {
namespace {

// FULLMUTEX makes SQLite serialize calls on each connection itself; CREATE lets Open make a
// missing file.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
// How long the backup's reader waits for a writer to finish a commit before giving up.
constexpr int kBackupBusyMs = 5000;
// Once the cache holds this many texts, the next new text finalizes and drops all of them rather
// than evicting one.
constexpr std::size_t kCacheLimit = 128;
// How long a statement waits for another connection's (or process's) lock before it fails with
// SQLITE_BUSY: long enough for a commit, short enough that no page call hangs on a held lock.
constexpr int kBusyMs = 1500;

struct ConnectionCloser
{
    // close_v2 defers the real close while statements of the connection remain unfinalized.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using ConnectionPtr = std::unique_ptr<sqlite3, ConnectionCloser>;

// `copy`: false only when the parameters outlive every step of the statement.
int Bind(sqlite3_stmt* stmt, const SqlParams& params, bool copy)
{
    // SQLite parameter indexes start at 1, so params[0] binds to the first placeholder.
    int index = 1;
    for (const SqlValue& v : params) {
        int rc = SQLITE_OK;
        if (const auto* n = std::get_if<std::int64_t>(&v)) {
            rc = sqlite3_bind_int64(stmt, index, *n);
        } else {
            const std::string& t = std::get<std::string>(v);
            // SQLITE_TRANSIENT makes SQLite copy the text now. SQLITE_STATIC makes it read the
            // caller's buffer at each step.
            rc = sqlite3_bind_text(stmt, index, t.data(), static_cast<int>(t.size()),
                                   copy ? SQLITE_TRANSIENT : SQLITE_STATIC);
        }
        // Stops at the first failing index, for example SQLITE_RANGE when there are more values
        // than placeholders. Placeholders without a value stay NULL.
        if (rc != SQLITE_OK) {
            return rc;
        }
        ++index;
    }
    return SQLITE_OK;
}

// Copies every page of `from` into `to`; the result of the whole copy.
int CopyDatabase(sqlite3* to, sqlite3* from)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (backup == nullptr) {
        return sqlite3_errcode(to);
    }
    // -1 copies every page in one step, so SQLITE_DONE is the only full success.
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    // A step error takes precedence; after DONE, finish reports any error from releasing the
    // backup.
    return step == SQLITE_DONE ? finish : step;
}

bool PassesQuickCheck(sqlite3* db)
{
    sqlite3_stmt* raw = nullptr;
    // prepare may leave raw null, and finalizing null does nothing in SQLite.
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, &sqlite3_finalize);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) {
        return false;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    // quick_check returns the single row "ok" when it finds nothing. Any other text, or a second
    // row, means problems were listed.
    return text != nullptr && std::string_view(text) == "ok" && sqlite3_step(stmt.get()) == SQLITE_DONE;
}

} // namespace

SQLiteRecordSet::SQLiteRecordSet(SQLiteRecordSet&& other) noexcept : stmt_(other.stmt_)
{
    other.stmt_ = nullptr;
}

SQLiteRecordSet& SQLiteRecordSet::operator=(SQLiteRecordSet&& other) noexcept
{
    // Self-move is skipped so the statement is not finalized and then taken back as a dangling
    // pointer.
    if (this != &other) {
        Finalize();
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

int SQLiteRecordSet::Step()
{
    // -1 cannot collide with any SQLite result code, since those are all nonnegative.
    return stmt_ == nullptr ? -1 : sqlite3_step(stmt_);
}

std::string SQLiteRecordSet::GetText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (text == nullptr) {
        return {};
    }
    // The length comes from column_bytes after column_text, so embedded NULs survive.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t SQLiteRecordSet::GetInt64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

int SQLiteRecordSet::GetInt(int column) const
{
    return sqlite3_column_int(stmt_, column);
}

void SQLiteRecordSet::Finalize()
{
    if (stmt_ != nullptr) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

int SQLiteWrap::Fail(int code)
{
    // A success never overwrites the stored code, so lastError keeps the most recent failure.
    if (code != SQLITE_OK) {
        lastError_ = code;
    }
    return code;
}

bool SQLiteWrap::Open(const std::string& path, bool inMemory)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Closing first finalizes the cached statements of any earlier connection before db_ is
    // replaced.
    CloseLocked();
    inMemory_ = inMemory;
    path_ = path;
    // With inMemory the path is read only as the source of the copy below.
    const char* target = inMemory ? ":memory:" : path.c_str();
    int rc = sqlite3_open_v2(target, &db_, kOpenFlags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite hands out a connection even when the open failed; it must not count as open.
        Fail(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyMs);
    if (!inMemory) {
        return true;
    }
    sqlite3* raw = nullptr;
    // ConnectionPtr releases the source on every path, including a failed open that still returned
    // a handle.
    rc = sqlite3_open_v2(path.c_str(), &raw, kOpenFlags, nullptr);
    ConnectionPtr source(raw);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(source.get(), kBusyMs);
        rc = CopyDatabase(db_, source.get());
    }
    // db_ stays open on this path, so IsOpen remains true after a failed load.
    return Fail(rc) == SQLITE_OK;
}

bool SQLiteWrap::IsOpen() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return db_ != nullptr;
}

bool SQLiteWrap::InTransaction() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // SQLite turns autocommit off while an explicit BEGIN is open.
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

int SQLiteWrap::lastError() const
{
    return lastError_;
}

std::string SQLiteWrap::LastErrorText() const
{
    // The atomic is read once so the text and the number describe the same code even if another
    // thread fails meanwhile.
    const int code = lastError_;
    return std::string(sqlite3_errstr(code)) + " (" + std::to_string(code) + ")";
}

bool SQLiteWrap::Exec(std::string_view sql)
{
    std::lock_guard<std::mutex> guard(lock_);
    return ExecLocked(sql, nullptr);
}

bool SQLiteWrap::Exec(std::string_view sql, const SqlParams& params)
{
    std::lock_guard<std::mutex> guard(lock_);
    return ExecLocked(sql, &params);
}

bool SQLiteWrap::ExecLocked(std::string_view sql, const SqlParams* params)
{
    if (db_ == nullptr) {
        return false;
    }
    if (params == nullptr) {
        // sqlite3_exec needs a terminated text and may run several statements.
        const std::string text(sql);
        char* message = nullptr;
        // The error message is freed unread; only the result code is kept.
        const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
        sqlite3_free(message);
        return Fail(rc) == SQLITE_OK;
    }
    int rc = SQLITE_OK;
    // Only parameterized statements go through the cache, and each entry is one prepared
    // statement.
    sqlite3_stmt* stmt = CachedLocked(sql, rc);
    if (stmt == nullptr) {
        Fail(rc);
        return false;
    }
    rc = Bind(stmt, *params, false); // stepped to the end before returning
    // A bind failure skips stepping, since its code is neither OK nor ROW. Otherwise rows are
    // stepped past until DONE or an error.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
    }
    // Reset and cleared bindings drop the pointers into params, which were bound without copying
    // and end with this call.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // DONE counts as success; any other final code, including a bind failure, is recorded.
    return Fail(rc == SQLITE_DONE ? SQLITE_OK : rc) == SQLITE_OK;
}

sqlite3_stmt* SQLiteWrap::CachedLocked(std::string_view sql, int& rc)
{
    // The transparent hash finds a string_view without building a std::string on a hit.
    if (auto found = cache_.find(sql); found != cache_.end()) {
        return found->second;
    }
    const std::string key(sql);
    // Clearing happens before preparing, so no returned pointer was just finalized.
    if (cache_.size() >= kCacheLimit) {
        for (auto& [text, stmt] : cache_) {
            sqlite3_finalize(stmt);
        }
        cache_.clear();
    }
    sqlite3_stmt* stmt = nullptr;
    // PERSISTENT tells SQLite the statement will be kept and reused.
    rc = sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                            nullptr);
    // Text holding only whitespace or comments prepares to a null statement with SQLITE_OK.
    if (rc == SQLITE_OK && stmt == nullptr) {
        rc = SQLITE_MISUSE; // empty text: nothing to run
    }
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    cache_.emplace(key, stmt);
    return stmt;
}

bool SQLiteWrap::Query(std::string_view sql, SQLiteRecordSet& rs)
{
    std::lock_guard<std::mutex> guard(lock_);
    return PrepareLocked(sql, nullptr, rs);
}

bool SQLiteWrap::Query(std::string_view sql, const SqlParams& params, SQLiteRecordSet& rs)
{
    std::lock_guard<std::mutex> guard(lock_);
    return PrepareLocked(sql, &params, rs);
}

bool SQLiteWrap::PrepareLocked(std::string_view sql, const SqlParams* params, SQLiteRecordSet& rs)
{
    // Finalizing first means the record set never keeps a statement from an earlier query, even
    // when this call fails.
    rs.Finalize();
    if (db_ == nullptr) {
        return false;
    }
    // Only the first statement of the text is prepared; anything after it is ignored.
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &rs.stmt_, nullptr);
    if (rc == SQLITE_OK && rs.stmt_ == nullptr) {
        rc = SQLITE_MISUSE; // empty text: nothing to run
    }
    if (rc == SQLITE_OK && params != nullptr) {
        rc = Bind(rs.stmt_, *params, true); // stepped later by the caller
    }
    if (rc != SQLITE_OK) {
        rs.Finalize();
        Fail(rc);
        return false;
    }
    return true;
}

bool SQLiteWrap::IsTableExist(const std::string& table)
{
    SQLiteRecordSet rs;
    // Query takes the lock; the row is stepped after it is released.
    if (!Query("SELECT name FROM sqlite_master WHERE type='table' and name=?;", {table}, rs)) {
        return false;
    }
    return rs.Step() == SQLITE_ROW;
}

bool SQLiteWrap::BackupFile()
{
    // No path means there is no file to copy, for example before the first Open.
    if (path_.empty()) {
        return false;
    }
    // A raw file copy taken while other threads write could catch half a transaction; a reader
    // connection sees only committed pages, and the rename never leaves half a copy behind.
    const std::string target = path_ + "_old";
    // The copy is written under a .part name and renamed to _old only after it passes the quick
    // check.
    const std::string partial = target + ".part";
    int rc = SQLITE_OK;
    {
        sqlite3* rawSource = nullptr;
        sqlite3* rawDest = nullptr;
        rc =
            sqlite3_open_v2(path_.c_str(), &rawSource, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
        ConnectionPtr source(rawSource);
        std::error_code ec;
        // A leftover partial file from an earlier attempt is removed so the destination opens
        // fresh.
        std::filesystem::remove(partial, ec);
        if (rc == SQLITE_OK) {
            // The source is a separate read-only connection, so it reads committed pages without
            // taking lock_.
            sqlite3_busy_timeout(source.get(), kBackupBusyMs);
            rc = sqlite3_open_v2(partial.c_str(), &rawDest, kOpenFlags, nullptr);
        }
        ConnectionPtr dest(rawDest);
        if (rc == SQLITE_OK) {
            rc = CopyDatabase(dest.get(), source.get());
        }
        // A damaged file must not replace the copy that could repair it.
        if (rc == SQLITE_OK && !PassesQuickCheck(dest.get())) {
            rc = SQLITE_CORRUPT;
        }
    }
    std::error_code ec;
    if (rc != SQLITE_OK) {
        std::filesystem::remove(partial, ec);
        return false;
    }
    // The rename replaces any existing _old with the verified copy.
    std::filesystem::rename(partial, target, ec);
    return !ec;
}

bool SQLiteWrap::RestoreFromBackup()
{
    // The connection is closed and the damaged file and its side files are moved aside first, so
    // the copy lands on a free path.
    TrashFile();
    if (path_.empty()) {
        return false;
    }
    std::error_code ec;
    const std::string copy = path_ + "_old";
    // Without a copy the file stays in the trash.
    if (!std::filesystem::exists(copy, ec)) {
        return false;
    }
    // copy_file leaves _old in place for any later repair.
    return std::filesystem::copy_file(copy, path_, std::filesystem::copy_options::overwrite_existing, ec) &&
           !ec;
}

bool SQLiteWrap::IsWhole()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (db_ == nullptr) {
        return false;
    }
    // On a memory connection this checks the loaded copy, not the file.
    const bool whole = PassesQuickCheck(db_);
    if (!whole) {
        // The code is recorded so an owner's IsDamagedCode check sees the damage.
        Fail(SQLITE_CORRUPT);
    }
    return whole;
}

void SQLiteWrap::TrashFile()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Closing first releases SQLite's hold on the files before they are moved.
        CloseLocked();
    }
    if (path_.empty()) {
        return;
    }
    std::error_code ec;
    // A rollback journal or write-ahead log left beside the damaged file belongs to it;
    // replaying it onto a restored copy would damage that too.
    for (const std::string& file : {path_ + "-journal", path_ + "-wal", path_ + "-shm", path_}) {
        // When moving to the trash fails, the file is deleted instead.
        if (std::filesystem::exists(file, ec) && !MoveToTrash(file)) {
            std::filesystem::remove(file, ec);
        }
    }
}

void SQLiteWrap::Close()
{
    std::lock_guard<std::mutex> guard(lock_);
    CloseLocked();
}

void SQLiteWrap::CloseLocked()
{
    // Statements are finalized before close_v2 so the connection closes at once instead of being
    // deferred.
    for (auto& [text, stmt] : cache_) {
        sqlite3_finalize(stmt);
    }
    cache_.clear();
    if (db_ != nullptr) {
        // A failing close is still recorded, and db_ is cleared either way.
        Fail(sqlite3_close_v2(db_));
        db_ = nullptr;
    }
}

std::string RepairLogLine(std::string_view tag, const std::string& path, DatabaseRepair repair, int code,
                          std::string_view what)
{
    // For example, tag T, path p, Restored and code 11 give "[T][p][damaged (11); moved to the
    // trash, restored from p_old]".
    const std::string outcome = repair == DatabaseRepair::Restored
                                    ? "restored from " + path + "_old"
                                    : "no usable copy; " + std::string(what) + " starts empty";
    return "[" + std::string(tag) + "][" + path + "][damaged (" + std::to_string(code) +
           "); moved to the trash, " + outcome + "]";
}

} // namespace zym
