/*
 * Turns the page's save-file request into download rows in the transfer database. ParseSaveFile
 * reads the JSON argument into items, and PlaceDownloads gives each item a local path under the
 * chosen folder, asking about names already taken. QueueDownloads then stores one row per item,
 * plus one row per listed object for folders, with the local paths built by LocalPathBelow. The
 * DownloadQueue helper writes rows, handles case-only path clashes, lists folders page by page and
 * reports counts through the progress callback. The shared stop flags are reset at the start and
 * end of QueueDownloads and checked after each row and item.
 */
#include "ops/download_queueing.h"

#include "app/log.h"
#include "service/error_text.h"
#include "service/failure_reply.h"
#include "store/trans_database.h"
#include "transfer/upload_queueing.h"

#include <cjson/cJSON.h>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace zym {
namespace {

// Gives an empty string when the member is missing or is not a string.
std::string StringMember(const cJSON* element, const char* name)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(element, name);
    return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : "";
}

// Removes every double quote, not just the outer ones, so "abc" in quotes becomes abc.
std::string WithoutQuotes(std::string text)
{
    std::erase(text, '"');
    return text;
}

// Uses lstat, so a symbolic link counts as existing even if its target is gone.
bool Exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

// Adds a slash only when needed: ("/tmp/", "a") and ("/tmp", "a") both give "/tmp/a", and an empty
// folder gives "/a".
std::string Join(const std::string& folder, const std::string& name)
{
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Empty or unparsable text gives 0; a leading number is taken as it is, so "12ab" gives 12.
std::int64_t SizeOf(const std::string& text)
{
    try {
        return text.empty() ? 0 : std::stoll(text);
    } catch (...) {
        return 0;
    }
}

} // namespace

std::optional<std::int64_t> ReadFileSize(const cJSON* size)
{
    constexpr double kLargest = 9007199254740992.0; // 2^53
    // Anything but a JSON number is refused, numeric strings included.
    if (!cJSON_IsNumber(size)) {
        return std::nullopt;
    }
    const double value = size->valuedouble;
    // NaN fails every comparison, so it is refused here too.
    if (!(value >= 0.0 && value <= kLargest)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value); // a fraction is cut off, as the page's sizes always were
}

std::optional<SaveFileRequest> ParseSaveFile(const std::string& argument)
{
    // The parse tree is freed by the unique_ptr on every return path.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(argument.c_str()), &cJSON_Delete);
    if (!root || !cJSON_IsObject(root.get())) {
        return std::nullopt;
    }
    SaveFileRequest request;
    const cJSON* member = nullptr;
    // Every member of the root is visited. A string "path" sets the folder, and any array member,
    // whatever its name, is read as a list of items.
    cJSON_ArrayForEach(member, root.get())
    {
        if (member->string != nullptr && std::string_view(member->string) == "path" &&
            cJSON_IsString(member)) {
            request.folder = member->valuestring; // a repeated "path": the later one wins
        }
        if (!cJSON_IsArray(member)) {
            continue;
        }
        const cJSON* element = nullptr;
        cJSON_ArrayForEach(element, member)
        {
            DownloadItem item;
            item.bucket = StringMember(element, "bucket");
            item.object = StringMember(element, "object");
            item.location = StringMember(element, "location");
            item.etag = WithoutQuotes(StringMember(element, "etag"));
            const cJSON* size = cJSON_GetObjectItemCaseSensitive(element, "filesize");
            // A missing filesize leaves the default size and does not set badSize. One that is
            // present but invalid sets badSize for the whole request and counts as 0.
            if (size != nullptr) {
                const std::optional<std::int64_t> bytes = ReadFileSize(size);
                request.badSize = request.badSize || !bytes;
                item.filesize = bytes.value_or(0);
            }
            // An empty object key stands for the whole bucket and is treated as a folder.
            item.folder = item.object.empty() || item.object.back() == '/';
            request.items.push_back(std::move(item));
        }
    }
    return request;
}

// Parts that would be empty or would move within the path get an underscore in front: "" becomes
// "_" and ".." becomes "_..".
std::string SafeComponent(const std::string& component)
{
    if (component.empty() || component == "." || component == "..") {
        return "_" + component;
    }
    return component;
}

// Each slash-separated part is made safe and joined. Folder "/d" with key "a/../b" gives
// "/d/a/_../b", and a doubled slash gives a "_" part.
std::string LocalPathBelow(const std::string& folder, const std::string& relativeKey)
{
    std::string path = folder;
    std::size_t start = 0;
    for (;;) {
        const auto slash = relativeKey.find('/', start);
        // When slash is npos, substr takes the rest of the key, so the last part is joined before
        // returning.
        path = Join(path, SafeComponent(relativeKey.substr(start, slash - start)));
        if (slash == std::string::npos) {
            return path;
        }
        start = slash + 1;
    }
}

std::optional<std::vector<DownloadItem>>
PlaceDownloads(SaveFileRequest request, ClashQuestion& question,
               const std::function<std::string(const std::string&)>& hostOf)
{
    ClashMemory clashes(question, request.items.size() >= 2);
    // Paths given to earlier items of this call count as taken: two items with the same name
    // must not end up as one row.
    std::set<std::string> taken;
    for (DownloadItem& item : request.items) {
        // Items without a location get an empty host, and hostOf is not called for them.
        item.host = item.location.empty() ? "" : hostOf(item.location);
        std::string name;
        if (item.object.empty()) {
            // A whole-bucket item is saved under the bucket's name.
            name = item.bucket;
        } else {
            std::string stripped = item.object;
            if (stripped.back() == '/') {
                stripped.pop_back();
            }
            const auto slash = stripped.rfind('/');
            name = slash == std::string::npos ? stripped : stripped.substr(slash + 1);
        }
        name = SafeComponent(name);
        item.fullpath = Join(request.folder, name);
        // taken covers paths given to earlier items of this call; Exists covers files already on
        // disk.
        const auto isTaken = [&](const std::string& path) {
            return taken.count(path) != 0 || Exists(path);
        };
        if (isTaken(item.fullpath)) {
            const ClashAnswer answer = clashes.Settle(name, item.folder);
            // Close drops the whole request, so no item is returned.
            if (answer.button == ClashButton::Close) {
                return std::nullopt;
            }
            // Keep both takes the first free numbered name starting at 2; any other answer keeps
            // the clashing path.
            if (answer.button == ClashButton::KeepBoth) {
                for (int n = 2;; ++n) {
                    item.fullpath = Join(request.folder, NumberedName(name, n));
                    if (!isTaken(item.fullpath)) {
                        break;
                    }
                }
            }
        }
        // Recorded whatever the answer, so a later item with the same name clashes with this one.
        taken.insert(item.fullpath);
    }
    return std::move(request.items);
}

namespace {

// Writes the rows for one QueueDownloads call. It counts them in added_ on top of before_, the
// downloads queued earlier, for the progress callback.
class DownloadQueue
{
public:
    DownloadQueue(DownloadQueueing& queue, std::int64_t before) : q_(queue), before_(before) {}

    // False when the row could not be stored; the queueing then ends with WriteFailure().
    bool AddRow(const DownloadItem& item, const std::string& object, const std::string& fullpath,
                const std::string& etag, std::int64_t size)
    {
        TransferRow row;
        // The row's key holds the object's etag.
        row.key = etag;
        row.host = item.host;
        row.bucket = item.bucket;
        row.object = object;
        // OwnPath may rename the path, and a rename is logged with both the old and the new path.
        row.fullpath = OwnPath(fullpath);
        if (row.fullpath != fullpath) {
            q_.log.WriteLog("[download][" + item.bucket + "|" + object + "][saved as " + row.fullpath + ": " +
                                fullpath + " differs only in case from a name already queued]",
                            false);
        }
        row.filesize = size;
        row.status = kStatusWaiting;
        if (!q_.db.AddDownload(row)) {
            // The failure reply is kept so the caller can end queueing with it.
            writeFailure_ = QueueWriteFailure(q_.db, q_.queueWriteText, &q_.log);
            return false;
        }
        ++added_;
        return true;
    }

    const std::string& WriteFailure() const { return writeFailure_; }

    // Reports the rows added so far and the new total: with 5 queued before and 3 added, the
    // callback gets (3, 8).
    void Notify() const
    {
        if (q_.progress) {
            q_.progress(added_, before_ + added_);
        }
    }

    // Lists the folder item page by page into rows below its local folder; "" when done or
    // stopped, else the failure reply. Each page's rows are one transaction, committed before
    // the next page is asked for: no transaction stays open across a network call.
    std::string ListFolder(const DownloadItem& item)
    {
        ServiceCall call = q_.callFor(item.location);
        const std::string& prefix = item.object;
        std::string marker;
        for (;;) {
            CZymListObjectRet list;
            if (!ListObjects(call, item.bucket, list, prefix, marker, "", "1000")) {
                // A listing failure returns its reply at once, and rows from earlier pages stay
                // committed.
                return FailureReply(list, q_.downloadDirText, item.bucket + "," + prefix + "," + marker,
                                    q_.language, q_.log);
            }
            // Opened only after the network call returns, so the transaction spans just this
            // page's inserts. Early returns inside the loop still commit what was written.
            PageTransaction page(q_.db);
            for (const ObjectEntry& entry : list.Entries) {
                const std::string& key = entry.Key.empty() ? entry.Prefix : entry.Key;
                // The folder's own marker object is the item's row already.
                if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) {
                    continue;
                }
                std::string relative = key.substr(prefix.size());
                // Nested folder keys lose their slash so LocalPathBelow adds no empty part: "x/y/"
                // under prefix "x/" gives "y".
                if (relative.back() == '/') {
                    relative.pop_back();
                }
                if (!AddRow(item, key, LocalPathBelow(item.fullpath, relative), WithoutQuotes(entry.ETag),
                            SizeOf(entry.Size))) {
                    return writeFailure_;
                }
                // A stop ends the listing after the current row, and the page's rows are still
                // committed.
                if (q_.stop.requested) {
                    return "";
                }
            }
            // Progress is reported once per page, not once per row.
            Notify();
            if (list.NextMarker.empty()) {
                return "";
            }
            marker = list.NextMarker;
        }
    }

private:
    // One transaction, committed when it goes out of scope.
    class PageTransaction
    {
    public:
        // Begins in the constructor and commits in the destructor, however the scope is left.
        // Copying is deleted so the commit happens only once.
        explicit PageTransaction(CTransDatabase& db) : db_(db) { db_.BeginTransaction(); }
        ~PageTransaction() { db_.CommitTransaction(); }
        PageTransaction(const PageTransaction&) = delete;
        PageTransaction& operator=(const PageTransaction&) = delete;

    private:
        CTransDatabase& db_;
    };

    // The queue's path column compares without case, local names do not: a path that differs
    // only in case from a queued row's is another file, which gets the first free numbered
    // name ("a(2).txt") instead of taking that row over.
    std::string OwnPath(const std::string& fullpath)
    {
        const auto clashes = [&](const std::string& path) {
            const std::optional<QueuedPath> queued = q_.db.QueuedDownload(path);
            // An exact match is not a clash, so fullpath comes back unchanged.
            return queued && queued->fullpath != path;
        };
        if (!clashes(fullpath)) {
            return fullpath;
        }
        const auto slash = fullpath.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : fullpath.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? fullpath : fullpath.substr(slash + 1);
        // Candidates must be free both in the queue and on disk, trying NumberedName with 2, then
        // 3, and so on.
        for (int n = 2;; ++n) {
            const std::string candidate = folder + NumberedName(name, n);
            if (!q_.db.QueuedDownload(candidate) && !Exists(candidate)) {
                return candidate;
            }
        }
    }

    DownloadQueueing& q_;
    // Downloads already in the database before this call, taken from CountAll.
    std::int64_t before_;
    std::int64_t added_ = 0;
    std::string writeFailure_;
};

} // namespace

std::string QueueDownloads(DownloadQueueing& q, const std::vector<DownloadItem>& items)
{
    std::string reply(kSuccessReply);
    // The stop flags are cleared on entry and again on exit, so a stop from an earlier call does
    // not carry over.
    q.stop.requested = false;
    q.stop.all = false;
    DownloadQueue queue(q, q.db.CountAll().downloads.value_or(0));
    {
        // AddingScope wraps all the writes and the stop cleanup, and it ends before the flags are
        // reset.
        AddingScope adding(q.bracket);
        for (const DownloadItem& item : items) {
            // Whole-bucket items (empty object) get no row of their own, only their listed
            // contents.
            if (!item.object.empty() &&
                !queue.AddRow(item, item.object, item.fullpath, item.etag, item.filesize)) {
                reply = queue.WriteFailure();
                break;
            }
            queue.Notify();
            if (q.stop.requested) {
                break;
            }
            if (item.folder) {
                const std::string failure = queue.ListFolder(item);
                if (!failure.empty()) {
                    reply = failure;
                    break;
                }
            }
            if (q.stop.requested) {
                break; // a stop during the listing also ends the items after it
            }
        }
        // Removed before the scheduler is woken, so none of these rows starts meanwhile.
        if (q.stop.requested && q.stop.all) {
            // A stop with "all" removes rows under every item of this call, including rows queued
            // before the stop, in one transaction.
            q.db.BeginTransaction();
            for (const DownloadItem& item : items) {
                q.db.DeleteDownloadsUnder(item.host, item.bucket, item.object);
            }
            q.db.CommitTransaction();
        }
    }
    q.stop.requested = false;
    q.stop.all = false;
    return reply;
}

} // namespace zym
