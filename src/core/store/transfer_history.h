#pragma once
// The finished transfers of one account, kept beside its queue in their own SQLite file
// ("history.db" in the queue's folder) until the user clears them: the queue drops its finished
// rows when it opens, the history keeps them across log-ins with the time each one ended. The
// queue's own tables and statements stay as they are.
#include "store/sqlite_wrap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zym {

enum class HistoryKind
{
    Download = 0,
    Upload = 1,
};

struct HistoryEntry
{
    HistoryKind kind = HistoryKind::Download;
    std::string bucket;
    std::string object;
    std::string fullpath; // the local file
    std::int64_t filesize = 0;
    std::int64_t endtime = 0; // seconds since 1970
};

class TransferHistory
{
public:
    // Opens (creating when missing) the file. A damaged file is moved to the trash and the
    // history starts empty: it is a record, and nothing waits on it.
    bool Open(const std::string& path);
    bool IsOpen() const { return db_.IsOpen(); }
    bool Add(const HistoryEntry& entry);
    // Newest first: at most `count` entries (all when negative) after skipping `start`.
    std::vector<HistoryEntry> List(int start, int count);
    std::optional<std::int64_t> Count();
    bool Clear();
    // True when a download into exactly this path (same case) is in the history.
    bool HasDownload(const std::string& fullpath);

private:
    SQLiteWrap db_;
};

// {"total":N,"list":[{"kind":"download"|"upload","bucket","object","fullpath","filesize",
// "endtime"},...]} with every text JSON-escaped.
std::string HistoryAnswer(std::int64_t total, const std::vector<HistoryEntry>& entries);

} // namespace zym
