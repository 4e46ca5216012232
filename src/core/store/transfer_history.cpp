/*
 * Keeps the finished transfers in one SQLite table that Open creates, or rebuilds when the file is
 * damaged. Add appends an entry, List and Count read entries back newest first, Clear empties the
 * table and HasDownload looks up a single local path, all through the one db_ connection that Open
 * must have opened. HistoryAnswer turns a total and a page of entries into the JSON text the
 * header describes.
 */
#include "store/transfer_history.h"

#include "platform/json_text.h"

namespace zym {
namespace {

// The autoincrement id grows with each insert, so List's "order by id desc" gives the newest entry
// first.
constexpr const char* kCreate = "create table if not exists History(id integer primary key autoincrement,"
                                "kind integer not null,bucket text not null,object text not null,"
                                "fullpath text not null,filesize integer not null,endtime integer not null);";

} // namespace

bool TransferHistory::Open(const std::string& path)
{
    // A record, not the queue: a commit need not wait for the disk (write-ahead log, synced at
    // checkpoints), so a run of small finished files costs no disk flush each.
    const auto prepare = [this] {
        return db_.Exec("pragma journal_mode=wal;pragma synchronous=normal;") && db_.Exec(kCreate);
    };
    if (db_.Open(path, false) && db_.IsWhole() && prepare())
        return true;
    // Only a damaged file is given up; any other error, such as a lock, leaves the file where it
    // is and Open fails.
    if (!IsDamagedCode(db_.lastError()))
        return false;
    db_.TrashFile();
    // The fresh file is not put through IsWhole again.
    return db_.Open(path, false) && prepare();
}

bool TransferHistory::Add(const HistoryEntry& e)
{
    // The kind is stored as its enum value, 0 for Download and 1 for Upload, the number
    // HasDownload's "kind=0" relies on.
    return db_.Exec(
        "insert into History(kind,bucket,object,fullpath,filesize,endtime) values(?,?,?,?,?,?);",
        {std::int64_t{static_cast<int>(e.kind)}, e.bucket, e.object, e.fullpath, e.filesize, e.endtime});
}

std::vector<HistoryEntry> TransferHistory::List(int start, int count)
{
    std::vector<HistoryEntry> entries;
    SQLiteRecordSet rs;
    if (!db_.Query("select kind,bucket,object,fullpath,filesize,endtime from History order by id desc "
                   "limit ? offset ?;",
                   {std::int64_t{count < 0 ? -1 : count}, std::int64_t{start < 0 ? 0 : start}}, rs))
        return entries;
    while (rs.NextRow()) {
        // Any stored kind other than 1 reads back as Download.
        entries.push_back({rs.GetInt(0) == 1 ? HistoryKind::Upload : HistoryKind::Download, rs.GetText(1),
                           rs.GetText(2), rs.GetText(3), rs.GetInt64(4), rs.GetInt64(5)});
    }
    return entries;
}

std::optional<std::int64_t> TransferHistory::Count()
{
    SQLiteRecordSet rs;
    if (!db_.Query("select count(*) from History;", rs) || !rs.NextRow())
        return std::nullopt;
    return rs.GetInt64(0);
}

bool TransferHistory::Clear()
{
    return db_.Exec("delete from History;", SqlParams{});
}

bool TransferHistory::HasDownload(const std::string& fullpath)
{
    SQLiteRecordSet rs;
    // The path is compared with "=", so the text, case included, must match exactly.
    return db_.Query("select 1 from History where kind=0 and fullpath=? limit 1;", {fullpath}, rs) &&
           rs.NextRow();
}

std::string HistoryAnswer(std::int64_t total, const std::vector<HistoryEntry>& entries)
{
    std::string out = "{\"total\":" + std::to_string(total) + ",\"list\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HistoryEntry& e = entries[i];
        if (i != 0)
            out += ',';
        out += std::string("{\"kind\":\"") + (e.kind == HistoryKind::Upload ? "upload" : "download") +
               "\",\"bucket\":\"" + JsonEscape(e.bucket) + "\",\"object\":\"" + JsonEscape(e.object) +
               "\",\"fullpath\":\"" + JsonEscape(e.fullpath) +
               "\",\"filesize\":" + std::to_string(e.filesize) + ",\"endtime\":" + std::to_string(e.endtime) +
               "}";
    }
    return out + "]}";
}

} // namespace zym
