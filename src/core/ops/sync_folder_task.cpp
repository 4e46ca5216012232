/*
 * Parses syncFolder requests and runs them as page tasks. Run checks the folder, builds a signed
 * call, a local walk, a bucket listing and an optional checksum cache, and feeds them to a
 * SyncPlanner. A preview drains the planner into a summary under a stop token registered with
 * SyncPreviewStops, so {"stop":1} can end it. A run drains it through CarryOut, which gathers
 * uploads, downloads and deletions and acts only once the whole plan was produced without a
 * listing, ordering or walk problem. Deletions happen only after every transfer was queued.
 */
#include "ops/sync_folder_task.h"

#include "app/log.h"
#include "ops/download_queueing.h"
#include "platform/json_text.h"
#include "service/error_text.h"
#include "sync/listing_stream.h"
#include "sync/md5_cache.h"
#include "sync/sync_preview.h"
#include "transfer/upload_queueing.h"

#include <cerrno>
#include <cjson/cJSON.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zym {

namespace {

// The first rows of each kind a preview shows.
constexpr std::size_t kFirstRows = 20;

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The printed buffer belongs to cJSON and is released with cJSON_free. A failed print answers
// "{}".
std::string Print(const cJSON* json)
{
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(json), &cJSON_free);
    return text ? text.get() : "{}";
}

bool IsFolder(const std::string& path)
{
    struct stat st
    {
    };
    // stat follows symbolic links, so a link to a directory also counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ErrorReply(int code, const std::string& message)
{
    // The message is escaped and the code written as a plain number.
    return "{\"error\":" + std::to_string(code) + ",\"message\":\"" + JsonEscape(message) + "\"}";
}

} // namespace

std::optional<SyncFolderRequest> ParseSyncFolder(const std::string& argument)
{
    const std::optional<JsonArgs> args = JsonArgs::Parse(argument);
    if (!args) {
        return std::nullopt;
    }
    SyncFolderRequest r;
    r.location = args->Text("location").value_or("");
    r.bucket = args->Text("bucket").value_or("");
    r.prefix = args->Text("prefix").value_or("");
    r.folder = args->Text("folder").value_or("");
    const std::string direction = args->Text("direction").value_or("");
    // Any nonzero "delete" or "run" switches it on; a missing or non-integer member counts as 0.
    r.deleteGone = args->Int("delete").value_or(0) != 0;
    r.run = args->Int("run").value_or(0) != 0;
    // Trailing slashes are trimmed but one character always stays, so "/data//" becomes "/data"
    // and "/" stays "/".
    while (r.folder.size() > 1 && r.folder.back() == '/') {
        r.folder.pop_back();
    }
    // A prefix must be empty or end in "/" because keys below it are joined by plain
    // concatenation, as in r.prefix + action->key in CarryOut.
    if (r.bucket.empty() || r.folder.empty() || r.folder.front() != '/' ||
        (!r.prefix.empty() && r.prefix.back() != '/')) {
        return std::nullopt;
    }
    // The direction must match "upload" or "download" exactly, case included; anything else
    // rejects the whole request.
    if (direction == "upload") {
        r.direction = SyncDirection::Upload;
    } else if (direction == "download") {
        r.direction = SyncDirection::Download;
    } else {
        return std::nullopt;
    }
    return r;
}

CancelTokenPtr SyncPreviewStops::Begin(const CancelTokenPtr& whole)
{
    // The token is registered under the lock, so a StopAll that takes the lock afterwards sees
    // this preview.
    auto mine = std::make_shared<CancelToken>(whole);
    std::lock_guard g(lock_);
    running_.push_back(mine);
    return mine;
}

void SyncPreviewStops::Done(const CancelTokenPtr& mine)
{
    std::lock_guard g(lock_);
    // Removes entries equal to this pointer, which is only this preview's token.
    std::erase(running_, mine);
}

std::size_t SyncPreviewStops::StopAll()
{
    std::lock_guard g(lock_);
    for (const CancelTokenPtr& token : running_) {
        // Tokens are cancelled while the lock is held, so a preview ending meanwhile waits in
        // Done. The count includes every preview registered at that moment.
        token->Cancel();
    }
    return running_.size();
}

bool IsSyncStopRequest(const std::string& argument)
{
    const std::optional<JsonArgs> args = JsonArgs::Parse(argument);
    // Only an integer "stop" of exactly 1 counts; {"stop":2}, a missing member or unparsable text
    // does not.
    return args && args->Int("stop") == 1;
}

void CSyncFolderTask::Run()
{
    const SyncFolderRequest& r = request_;
    // The folder is checked before any service call, so a wrong path costs no listing.
    if (!IsFolder(r.folder)) {
        services_.log.WriteLog("[syncFolder][" + r.folder + "][not a folder]", true);
        Reply(ErrorReply(kErrorFileOpen, services_.Prompt("SyncFolderError") + ": " + r.folder));
        return;
    }
    ServiceCall call = services_.callFor(r.location);
    // A preview has a stop of its own, which the page uses when it leaves the preview.
    const CancelTokenPtr stop = r.run || !previews_ ? StopToken() : previews_->Begin(StopToken());
    // Unregisters the preview's token on every return path. Its reference names `stop`, declared
    // earlier, so it stays valid until this guard is destroyed. For a run the pointer is null and
    // nothing is unregistered.
    struct Registered
    {
        SyncPreviewStops* previews;
        const CancelTokenPtr& token;
        ~Registered()
        {
            if (previews != nullptr) {
                previews->Done(token);
            }
        }
    } registered{r.run ? nullptr : previews_.get(), stop};
    // The listing's service calls share the same stop as the planning loop.
    call.cancel = stop;
    LocalWalk walk(r.folder);
    ListingStream listing(call, r.bucket, r.prefix);
    std::string cacheError;
    // An empty cache path opens nothing. A cache that fails to open is logged below and the sync
    // continues without it.
    std::unique_ptr<Md5Cache> cache = cacheFile_.empty() ? nullptr : Md5Cache::Open(cacheFile_, cacheError);
    if (!cacheError.empty()) {
        services_.log.WriteLog("[syncFolder][" + cacheError + "]",
                               false); // checksums are then computed each time
    }
    SyncPlanner::ContentCheck check;
    // Without a cache the check stays empty and the planner gets no cached comparison.
    if (cache) {
        // The lambda captures the cache by reference, so it is valid only while this frame lives,
        // as the local planner does. It passes the local file's path, size, modification time and
        // inode with the remote ETag.
        check = [&cache](const LocalEntry& l, const RemoteEntry& remote) {
            return CheckContentCached({l.path, l.size, l.mtimeNs, l.inode}, remote.etag, *cache);
        };
    }
    SyncOptions options;
    options.direction = r.direction;
    options.deleteGone = r.deleteGone;
    // The planner pulls local and remote entries through these two functions, both of which
    // reference locals of this frame.
    SyncPlanner planner([&walk] { return walk.Next(); }, [&listing] { return listing.Next(); }, options,
                        check);

    // A plan that could not be finished is no plan: a failed listing (which ends the stream as if
    // the prefix were empty), a stream out of order or an unreadable folder stops it before
    // anything is queued or deleted.
    const std::string where = r.bucket + "/" + r.prefix + " <-> " + r.folder;
    // Called only after the planner is drained. A listing failure wins first and answers with the
    // service failure reply. Then the planner's error, and then the first walk problem, are logged
    // and answered as a folder error.
    auto problem = [&]() -> std::string {
        if (listing.Failed()) {
            return services_.Failure(listing.FailedReply(), "DownloadDir", where);
        }
        if (planner.Error().empty() && walk.Problems().empty()) {
            return std::string();
        }
        const std::string why = !planner.Error().empty() ? planner.Error() : walk.Problems().front();
        services_.log.WriteLog("[syncFolder][" + where + "][" + why + "]", true);
        return ErrorReply(kErrorFileOpen, services_.Prompt("SyncFolderError") + ": " + why);
    };
    if (r.run) {
        Reply(CarryOut(planner, call, problem));
        return;
    }
    // The preview keeps at most kFirstRows (20) rows per kind besides the counts and bytes.
    const SyncPreview preview = PreviewPlan(planner, r.direction, kFirstRows, stop.get());
    // The stopped reply is only for a preview stopped by itself. When the pool's stop ended it,
    // the child token is cancelled too and the code falls through to the usual problem check and
    // reply.
    if (stop->IsCancelled() && !StopToken()->IsCancelled()) {
        services_.log.WriteLog("[syncFolder][" + where + "][preview stopped: the page left it]", true);
        Reply(ErrorReply(kErrorTransport, services_.Prompt("SyncFolderError") + ": stopped"));
        return;
    }
    const std::string failure = problem();
    // A good preview embeds the plan JSON inside the usual error and message object.
    Reply(!failure.empty()
              ? failure
              : "{\"error\":0,\"message\":\"\",\"plan\":" + PreviewJson(preview, r.direction) + "}");
}

std::string CSyncFolderTask::CarryOut(SyncPlanner& planner, const ServiceCall& call,
                                      const std::function<std::string()>& problem)
{
    const SyncFolderRequest& r = request_;
    const bool upload = r.direction == SyncDirection::Upload;
    std::vector<UploadItem> uploads;
    std::vector<DownloadItem> downloads;
    std::vector<std::string> gone; // object keys (upload) or local paths (download)
    SyncCounts counts;
    // Every action is pulled before anything is queued, so the plan is complete before problem()
    // judges it.
    while (auto action = planner.Next()) {
        // A pool stop returns an empty reply before anything is queued or deleted.
        if (StopToken()->IsCancelled()) {
            return std::string();
        }
        counts.Add(*action, SyncCounts::SizeOf(*action, r.direction));
        switch (action->kind) {
        case SyncKind::New:
        case SyncKind::Changed:
            if (upload) {
                // The object key is the prefix plus the planner's relative key; the source is the
                // walked local file.
                uploads.push_back({r.prefix + action->key, action->local->path});
            } else {
                DownloadItem item;
                item.location = r.location;
                item.host = call.host;
                item.bucket = r.bucket;
                item.object = action->remote->object;
                // The key is made safe part by part, so the key "../x" under "/data" becomes
                // "/data/_../x" and stays inside the folder.
                item.fullpath = LocalPathBelow(r.folder, action->key);
                item.etag = action->remote->etag;
                item.filesize = action->remote->size;
                downloads.push_back(std::move(item));
            }
            break;
        case SyncKind::Delete:
            // Upload deletions are object keys answered for the page to delete. Download deletions
            // are local paths unlinked below.
            gone.push_back(upload ? action->remote->object : action->local->path);
            break;
        case SyncKind::Same:
        case SyncKind::Skip:
            break;
        }
    }
    // Asked after the full drain because a failed listing ends its stream as if the prefix were
    // empty and is only known once the stream has ended.
    if (const std::string failure = problem(); !failure.empty()) {
        return failure; // nothing was queued or deleted
    }
    std::string reply(kSuccessReply);
    if (!uploads.empty()) {
        UploadQueueLimits limits;
        limits.maxUploadText = services_.Prompt("MaxUploadError");
        limits.queueWriteText = services_.Prompt("QueueWriteError");
        limits.log = &services_.log;
        // Only one of uploads and downloads can be non-empty, since the direction is fixed, so
        // this reply cannot be overwritten by the download branch.
        reply = AddUploads(queue_.db, queue_.adding, call.host, r.bucket, uploads, limits);
    }
    if (!downloads.empty()) {
        // The stop flags are those of stopLoadDownload, so a stop request for downloads also stops
        // this queueing.
        DownloadQueueing queueing{queue_.db,
                                  queue_.adding,
                                  queue_.stop,
                                  services_.callFor,
                                  {},
                                  services_.Prompt("DownloadDir"),
                                  services_.languageNumber ? services_.languageNumber() : 0,
                                  services_.log,
                                  services_.Prompt("QueueWriteError")};
        reply = QueueDownloads(queueing, downloads);
    }
    // A limit or write failure skips every deletion. Rows already written before the failure stay
    // queued.
    if (reply != kSuccessReply) {
        return reply; // what could not be queued is said; nothing is deleted
    }
    Json root(cJSON_CreateObject(), &cJSON_Delete);
    cJSON_AddNumberToObject(root.get(), "error", 0);
    cJSON_AddStringToObject(root.get(), "message", "");
    cJSON_AddNumberToObject(root.get(), "queued", static_cast<double>(uploads.size() + downloads.size()));
    cJSON_AddNumberToObject(root.get(), "same", static_cast<double>(counts.Count(SyncKind::Same)));
    // The "delete" array is always present and stays empty for downloads.
    cJSON* keys = cJSON_AddArrayToObject(root.get(), "delete");
    std::int64_t deleted = 0;
    for (const std::string& target : gone) {
        if (upload) {
            cJSON_AddItemToArray(keys, cJSON_CreateString(target.c_str())); // the page deletes them
        } else if (::unlink(target.c_str()) == 0) {
            ++deleted;
            services_.log.WriteLog("[syncFolder][deleted " + target + "]", false);
        } else {
            services_.log.WriteLog("[syncFolder][" + target + "][not deleted: " + std::strerror(errno) + "]",
                                   true);
        }
    }
    cJSON_AddNumberToObject(root.get(), "deleted", static_cast<double>(deleted));
    // Uploads report 0 because the page does the deleting. Downloads report the failures, so 5
    // gone paths with 3 unlinked give 2.
    cJSON_AddNumberToObject(root.get(), "notDeleted",
                            static_cast<double>(upload ? 0 : gone.size() - deleted));
    return Print(root.get());
}

} // namespace zym
