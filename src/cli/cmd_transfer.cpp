// zym cp, mv, sync, resume and status: plans from the sync planner, transfers through the
// engine's queue, copies on the service.
#include "cli_context.h"
#include "commands.h"
#include "interrupt.h"
#include "object_batches.h"
#include "platform/folders.h"
#include "remote_copy.h"
#include "service_extra.h"
#include "sync/md5_cache.h"
#include "sync/sync_planner.h"
#include "sync/sync_preview.h"
#include "transfer_run.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zym::cli {

namespace {

// Filled in two steps: CmdCp, CmdMv and CmdSync set the command and mode flags, and
// TransferCommand adds those read from the options.
struct JobOptions
{
    // The command name, used to pick the synopsis in usage errors.
    std::string command;
    bool recursive = false;
    bool sync = false;
    // Set for mv: sources are removed once their copies are whole.
    bool move = false;
    // From --delete: what is missing from the source is deleted from the target.
    bool deleteGone = false;
    bool dryRun = false;
    std::vector<std::string> excludes;
    // Zero fields mean the option was not given.
    RunLimits limits;
};

// An absent option succeeds and leaves `value` as it was. A given one must be an entire positive
// integer: "8" passes, "8k" and "0" fail. A number too large for strtoll clamps and is accepted.
bool ParseCount(const Args& args, const std::string& name, std::int64_t& value, std::string& error)
{
    if (!args.Has(name)) {
        return true;
    }
    const std::string text = args.Value(name);
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value <= 0) {
        error = name + " takes a positive number, not " + text;
        return false;
    }
    return true;
}

bool ParseLimits(const Args& args, RunLimits& limits, std::string& error)
{
    // Start at 0, which is what an absent option leaves behind.
    std::int64_t transfers = 0, connections = 0, partSize = 0;
    if (!ParseCount(args, "--transfers", transfers, error) ||
        !ParseCount(args, "--connections", connections, error) ||
        !ParseCount(args, "--part-size", partSize, error)) {
        return false;
    }
    // Transfers and connections are capped at 100, so --transfers 500 runs 100. The part size is
    // passed through uncapped.
    limits.transfers = static_cast<int>(std::min<std::int64_t>(transfers, 100));
    limits.connections = static_cast<int>(std::min<std::int64_t>(connections, 100));
    limits.partSize = partSize;
    return true;
}

// "photos" becomes "photos/". An empty key stays empty so it still means the whole bucket.
std::string WithSlash(const std::string& prefix)
{
    return prefix.empty() || prefix.back() == '/' ? prefix : prefix + "/";
}

// Trailing slashes are dropped first: "a/b/" gives "b". A name without slashes comes back whole.
std::string LastComponent(std::string text)
{
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be stat'ed
// is not a folder.
bool IsFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty key returns the folder itself. "dir" with "a/b" gives "dir/a/b", and an empty folder
// gives the key alone.
std::string JoinPath(const std::string& folder, const std::string& key)
{
    if (key.empty()) {
        return folder;
    }
    return folder.empty() || folder.back() == '/' ? folder + key : folder + "/" + key;
}

// "a/b/c" gives "a/b", "/x" gives "/", and a bare "x" gives ".".
std::string ParentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// What a plan did, for the closing line.
struct Tally
{
    // Per-kind counts and bytes added for every planned action. `failed` separately counts errors
    // found outside the planner's actions.
    SyncCounts counts;
    int failed = 0;
};

// The kind name is padded or cut to 8 characters and the size right-aligned in 12. Only Changed
// and Skip rows add their reason in parentheses.
std::string PlanLine(const SyncAction& a, std::int64_t size, const std::string& target)
{
    std::string line = std::string(SyncKindName(a.kind));
    line.resize(8, ' ');
    char sizeText[32];
    std::snprintf(sizeText, sizeof sizeText, "%12lld", static_cast<long long>(size));
    line += sizeText + std::string("  ") + target;
    if (a.kind == SyncKind::Changed || a.kind == SyncKind::Skip) {
        line += "  (" + a.reason + ")";
    }
    return line;
}

// The whole of one cp, mv or sync between a local side and a bucket.
class LocalRemoteJob
{
public:
    // Holds references to the context and output, which must outlive the job.
    LocalRemoteJob(JobOptions options, Context& context, Output& out)
        : o_(std::move(options)), context_(context), out_(out)
    {}

    // Sets upload_, bucket_, call_, root_, prefix_ and single_, which Execute and TargetText read.
    // Execute must run only after this.
    int Run(const Address& src, const Address& dst)
    {
        // TransferCommand lets through only pairs with exactly one remote side, so the local side
        // decides the direction.
        upload_ = !src.remote;
        const Address& remote = upload_ ? dst : src;
        const Address& local = upload_ ? src : dst;
        bucket_ = remote.bucket;
        call_ = context_.CallFor(bucket_);
        const bool tree = o_.recursive || o_.sync;
        if (upload_) {
            const bool folder = IsFolder(local.path);
            // A path that is neither a folder nor a readable file fails here with the errno that
            // access left.
            if (!folder && ::access(local.path.c_str(), R_OK) != 0) {
                out_.Error("cannot read " + local.path + ": " + std::strerror(errno));
                return kExitFailed;
            }
            if (folder && !tree) {
                return UsageError(o_.command, local.path + " is a folder: add -r");
            }
            if (folder) {
                root_ = local.path;
                prefix_ = WithSlash(remote.key);
            } else {
                if (o_.sync) {
                    return UsageError(o_.command, "zym sync takes a folder, not the file " + local.path);
                }
                root_ = local.path;
                prefix_ = remote.key.empty() || remote.key.back() == '/'
                              ? remote.key + LastComponent(local.path)
                              : remote.key;
                single_ = true;
            }
        } else {
            if (tree) {
                root_ = local.path;
                prefix_ = WithSlash(remote.key);
            } else {
                // Without -r a download needs an object key; a key that is empty or ends in '/' is
                // a prefix.
                if (remote.key.empty() || remote.key.back() == '/') {
                    return UsageError(o_.command, AddressText(remote) + " is a prefix: add -r");
                }
                prefix_ = remote.key;
                root_ = IsFolder(local.path) || local.path.back() == '/'
                            ? JoinPath(local.path, LastComponent(remote.key))
                            : local.path;
                single_ = true;
            }
        }
        return Execute();
    }

private:
    SyncDirection Direction() const { return upload_ ? SyncDirection::Upload : SyncDirection::Download; }

    // A delete shows only the side being deleted. Other actions show source -> target in the
    // direction of travel.
    std::string TargetText(const SyncAction& a) const
    {
        const std::string object = "zym://" + bucket_ + "/" + (single_ ? prefix_ : prefix_ + a.key);
        const std::string path = single_ ? root_ : JoinPath(root_, a.key);
        if (a.kind == SyncKind::Delete) {
            return upload_ ? object : path;
        }
        return upload_ ? path + " -> " + object : object + " -> " + path;
    }

    // The listing of one object (for a single file) as a stream of at most one entry.
    SyncPlanner::RemoteSource SingleRemote()
    {
        // The flag sits in a shared_ptr so every copy of the returned function sees it. The first
        // call stats the object and later calls end the stream.
        auto fetched = std::make_shared<bool>(false);
        return [this, fetched]() -> std::optional<RemoteEntry> {
            if (*fetched) {
                return std::nullopt;
            }
            *fetched = true;
            ObjectInfo info;
            std::string error;
            bool missing = false;
            // On failure the entry is left out and remoteError_ is set for Execute to report after
            // planning. A missing object is exempt only when uploading.
            if (!StatObject(call_, bucket_, prefix_, info, error, &missing)) {
                // A missing target is new; a missing source is an error.
                if (!missing || !upload_) {
                    remoteError_ = missing ? "no such object" : error;
                }
                return std::nullopt;
            }
            RemoteEntry e;
            e.object = prefix_;
            e.size = info.size;
            e.etag = info.etag;
            // The stat's last-modified text is an HTTP date, unlike the ISO times in listings.
            e.mtime = ParseHttpTime(info.lastModified);
            return e;
        };
    }

    // Reads the weekday, day, month name, year and time and ignores the zone text. timegm treats
    // the fields as UTC. Text that does not match gives 0.
    static std::int64_t ParseHttpTime(const std::string& text)
    {
        std::tm tm{};
        if (strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S", &tm) == nullptr) {
            return 0;
        }
        return static_cast<std::int64_t>(timegm(&tm));
    }

    // Pairs the local walk with the remote listing in a planner. Each planned action is queued as
    // a transfer or kept for deletion. The deletions run before the queue, and mv then removes its
    // sources.
    int Execute()
    {
        SyncOptions options;
        options.direction = Direction();
        options.deleteGone = o_.deleteGone;
        options.excludes = o_.excludes;
        options.unknownByTime = o_.sync;
        LocalWalk walk(root_);
        // A download's target may not exist yet: nothing there is no error.
        const bool localMissing = !upload_ && ::access(root_.c_str(), F_OK) != 0;
        // Captures `walk` by reference; the planner is used up before this function returns.
        SyncPlanner::LocalSource localSource = [&walk, localMissing]() -> std::optional<LocalEntry> {
            return localMissing ? std::nullopt : walk.Next();
        };
        // The listing is owned out here rather than inside the function, so its failure can be
        // read after planning.
        std::unique_ptr<ListingStream> listing;
        SyncPlanner::RemoteSource remoteSource;
        if (single_) {
            remoteSource = SingleRemote();
        } else {
            listing = std::make_unique<ListingStream>(call_, bucket_, prefix_);
            remoteSource = [&listing] {
                return listing->Next();
            };
        }
        // The checksums of files read by earlier runs: a sync that finds nothing changed reads none.
        std::string cacheError;
        std::unique_ptr<Md5Cache> cache;
        // When the data folder cannot be made or the cache cannot be opened, cacheError is ignored
        // and the uncached check below reads every compared file.
        if (MakeFolders(CliDataFolder())) {
            cache = Md5Cache::Open(CliDataFolder() + "/md5cache.db", cacheError);
        }
        SyncPlanner::ContentCheck check;
        if (cache) {
            // The cached check counts only the files it actually reads, through the pointer to
            // hashed_.
            check = [this, &cache](const LocalEntry& l, const RemoteEntry& r) {
                return CheckContentCached({l.path, l.size, l.mtimeNs, l.inode}, r.etag, *cache, &hashed_);
            };
        } else {
            check = [this](const LocalEntry& l, const RemoteEntry& r) {
                // Uncached: every comparison reads the local file, so each call counts.
                ++hashed_;
                return CheckContent(l.path, r.size, r.etag);
            };
        }
        SyncPlanner planner(localSource, remoteSource, options, check);

        std::unique_ptr<TransferRun> run;
        // A dry run never creates the TransferRun, and it returns before the first use of `run`
        // after the loop. `run` is null only on that path.
        if (!o_.dryRun) {
            // The interrupt handler is installed only for runs that transfer.
            InstallInterrupt();
            run = std::make_unique<TransferRun>(context_, out_, o_.limits);
            std::string error;
            if (!run->Open(error)) {
                out_.Error(error);
                return kExitFailed;
            }
            // Opens the queue for rows. It is matched by EndAdding after planning, which comes
            // before both the plan-error and the interrupt exits.
            run->BeginAdding();
        }
        Tally tally;
        std::vector<std::string> gone;        // keys or paths to delete
        std::vector<std::string> sameSources; // mv: sources already whole at the target
        while (auto action = planner.Next()) {
            // An interrupt stops planning. Rows queued so far stay, and the interrupt check after
            // EndAdding returns.
            if (InterruptRequested()) {
                break;
            }
            const std::int64_t size = SyncCounts::SizeOf(*action, Direction());
            tally.counts.Add(*action, size);
            const std::string target = TargetText(*action);
            // Dry runs print every action but Same, and real runs print Skip rows. Neither queues
            // anything.
            if (o_.dryRun || action->kind == SyncKind::Skip) {
                if (action->kind != SyncKind::Same) {
                    out_.Emit("plan", PlanLine(*action, size, target),
                              {{"action", std::string(SyncKindName(action->kind))},
                               {"key", action->key},
                               {"target", target},
                               {"size", size},
                               {"reason", action->reason}});
                }
                continue;
            }
            const std::string object = single_ ? prefix_ : prefix_ + action->key;
            const std::string path = single_ ? root_ : JoinPath(root_, action->key);
            switch (action->kind) {
            case SyncKind::New:
            case SyncKind::Changed:
                if (upload_) {
                    // Uploads queue the local size and modification time; downloads queue the
                    // remote size and ETag.
                    run->QueueUpload(bucket_, object, path, action->local->size, action->local->mtime);
                } else {
                    // Parent folders are made when the download is queued; a failure here is not
                    // checked.
                    MakeFolders(ParentOf(path));
                    run->QueueDownload(bucket_, object, path, action->remote->size, action->remote->etag);
                }
                break;
            case SyncKind::Delete:
                gone.push_back(upload_ ? object : path); // carried out once the whole plan holds
                break;
            case SyncKind::Same:
                // For mv an unchanged pair still needs its source removed, though nothing is
                // transferred.
                if (o_.move) {
                    sameSources.push_back(upload_ ? path : object);
                }
                break;
            case SyncKind::Skip:
                break;
            }
        }
        if (cache) {
            // Stores the hashes read in this plan before any transfer, so a later failure does not
            // lose them.
            cache->Flush();
        }
        for (const auto& problem : walk.Problems()) {
            // Unreadable local entries fail an upload only. For a download the local side is the
            // target.
            if (upload_) {
                ++tally.failed;
                out_.Error("cannot read " + problem);
            }
        }
        // Only the first error is reported, in this order: the planner's, the listing's, then the
        // single object's stat.
        std::string planError = planner.Error();
        if (planError.empty() && listing && listing->Failed()) {
            planError =
                "cannot list zym://" + bucket_ + "/" + prefix_ + ": " + FailureText(listing->FailedReply());
        }
        if (planError.empty() && !remoteError_.empty()) {
            planError = "cannot read zym://" + bucket_ + "/" + prefix_ + ": " + remoteError_;
        }
        if (!planError.empty()) {
            out_.Error(planError);
            ++tally.failed;
        }
        // A dry run ends with the "plan" summary and fails only if a reading or listing error was
        // found.
        if (o_.dryRun) {
            Summary(tally, "plan");
            return tally.failed > 0 ? kExitFailed : kExitOk;
        }
        run->EndAdding();
        if (!planError.empty()) {
            // The rows queued so far stay for `zym resume`; nothing is deleted from a broken plan.
            return kExitFailed;
        }
        if (InterruptRequested()) {
            return Interrupted();
        }
        // Deletes run only after a complete, uninterrupted plan, and before the queued transfers
        // run.
        DeleteGone(gone, tally);
        const RunSummary summary = run->Run();
        tally.failed += summary.failed;
        // Sources are removed even when the run was interrupted, but only for rows the run
        // finished.
        if (o_.move) {
            MoveSources(summary, sameSources, tally);
        }
        if (summary.interrupted) {
            return Interrupted();
        }
        Summary(tally, "summary");
        return tally.failed > 0 ? kExitFailed : kExitOk;
    }

    // What is gone from the source: objects in requests of 1,000, or local files.
    void DeleteGone(const std::vector<std::string>& gone, Tally& tally)
    {
        if (upload_) {
            DeleteBatch deletes(call_, bucket_, out_);
            for (const auto& key : gone) {
                deletes.Add(key);
            }
            deletes.Flush();
            tally.failed += static_cast<int>(deletes.Failed());
            return;
        }
        for (const auto& path : gone) {
            // unlink removes files only; a folder left empty by the deletes stays.
            if (::unlink(path.c_str()) == 0) {
                out_.Emit("deleted", "delete: " + path, {{"path", path}});
            } else {
                ++tally.failed;
                out_.Error("cannot delete " + path + ": " + std::strerror(errno), {{"path", path}});
            }
        }
    }

    int Interrupted()
    {
        out_.Error("interrupted: run the same command again, or `zym resume`, to continue where it stopped");
        return kExitInterrupted;
    }

    // Uploads unlink the local files. Downloads delete the source objects through one batch,
    // flushed at the end. The finished rows and the unchanged pairs go through the same path.
    void MoveSources(const RunSummary& summary, const std::vector<std::string>& same, Tally& tally)
    {
        DeleteBatch deletes(call_, bucket_, out_);
        auto removeSource = [&](const std::string& source) {
            if (upload_) {
                if (::unlink(source.c_str()) != 0) {
                    ++tally.failed;
                    out_.Error("cannot remove " + source + ": " + std::strerror(errno));
                }
            } else {
                deletes.Add(source);
            }
        };
        for (const auto& row : summary.finishedRows) {
            removeSource(upload_ ? row.fullpath : row.object);
        }
        for (const auto& source : same) {
            removeSource(source);
        }
        deletes.Flush();
        tally.failed += static_cast<int>(deletes.Failed());
    }

    void Summary(const Tally& t, const std::string& event)
    {
        const SyncCounts& c = t.counts;
        const std::int64_t skipped = c.Count(SyncKind::Skip);
        // Skipped and failed appear in the text only when above zero. The structured fields always
        // carry every count, plus the number of files hashed.
        const std::string text =
            std::to_string(c.Count(SyncKind::New)) + " new (" + HumanSize(c.Bytes(SyncKind::New)) + "), " +
            std::to_string(c.Count(SyncKind::Changed)) + " changed (" +
            HumanSize(c.Bytes(SyncKind::Changed)) + "), " + std::to_string(c.Count(SyncKind::Delete)) +
            " deleted (" + HumanSize(c.Bytes(SyncKind::Delete)) + "), " +
            std::to_string(c.Count(SyncKind::Same)) + " unchanged" +
            (skipped > 0 ? ", " + std::to_string(skipped) + " skipped" : "") +
            (t.failed > 0 ? ", " + std::to_string(t.failed) + " failed" : "");
        // A plan summary gets "plan: " in front of its text; the event name tells the two apart in
        // structured output.
        out_.Emit(event, (event == "plan" ? "plan: " : "") + text,
                  {{"new", c.Count(SyncKind::New)},
                   {"new_bytes", c.Bytes(SyncKind::New)},
                   {"changed", c.Count(SyncKind::Changed)},
                   {"changed_bytes", c.Bytes(SyncKind::Changed)},
                   {"deleted", c.Count(SyncKind::Delete)},
                   {"deleted_bytes", c.Bytes(SyncKind::Delete)},
                   {"unchanged", c.Count(SyncKind::Same)},
                   {"skipped", skipped},
                   {"hashed", hashed_},
                   {"failed", static_cast<std::int64_t>(t.failed)}});
    }

    JobOptions o_;
    Context& context_;
    Output& out_;
    // Set by Run: true when the local side is the source.
    bool upload_ = false;
    // Set by Run for a single file or object, which changes how prefix_ and root_ are read.
    bool single_ = false;
    std::string bucket_;
    std::string prefix_; // the object key (single) or the prefix with its "/" (tree)
    std::string root_;   // the local file (single) or folder (tree)
    ServiceCall call_;
    // Set by SingleRemote when the one object could not be read; Execute turns it into the plan
    // error.
    std::string remoteError_;
    std::int64_t hashed_ = 0; // local files read for their checksum
};

// Two objects hold the same bytes as far as the service tells: the same size and ETag.
bool SameObject(std::int64_t size, const std::string& etag, std::int64_t otherSize,
                const std::string& otherEtag)
{
    // An empty ETag never matches, so an object without one is always copied again.
    return size == otherSize && !etag.empty() && etag == otherEtag;
}

// Copies between buckets on the service, without passing data through this machine. The copy uses
// the target's call, while stat, listing and source deletes use the source's.
int RemoteToRemote(const JobOptions& o, const Address& src, const Address& dst, Context& context, Output& out)
{
    const ServiceCall sourceCall = context.CallFor(src.bucket);
    const ServiceCall targetCall = context.CallFor(dst.bucket);
    int failed = 0;
    std::int64_t copied = 0;
    std::int64_t unchanged = 0;
    // For mv an unchanged pair still deletes its source; a failed delete counts as a failure.
    auto skipOne = [&](const std::string& sourceKey, std::int64_t size, const std::string& targetKey) {
        ++unchanged;
        out.Emit("unchanged",
                 "unchanged: zym://" + src.bucket + "/" + sourceKey + " -> zym://" + dst.bucket + "/" +
                     targetKey,
                 {{"source", "zym://" + src.bucket + "/" + sourceKey},
                  {"target", "zym://" + dst.bucket + "/" + targetKey},
                  {"size", size}});
        if (o.move) {
            CZymRet reply;
            if (!DeleteObject(sourceCall, src.bucket, sourceKey, reply)) {
                ++failed;
                out.Error("cannot remove zym://" + src.bucket + "/" + sourceKey + ": " + FailureText(reply));
            }
        }
    };
    auto copyOne = [&](const std::string& sourceKey, std::int64_t size, const std::string& targetKey,
                       const std::string& etag) {
        // When --connections is absent, 4 are used.
        RemoteCopy copy{
            targetCall, src.bucket, sourceKey,         size,
            dst.bucket, targetKey,  o.limits.partSize, o.limits.connections > 0 ? o.limits.connections : 4,
            etag};
        const std::string name =
            "zym://" + src.bucket + "/" + sourceKey + " -> zym://" + dst.bucket + "/" + targetKey;
        const Fields fields{{"source", "zym://" + src.bucket + "/" + sourceKey},
                            {"target", "zym://" + dst.bucket + "/" + targetKey},
                            {"size", size}};
        std::string error;
        // A failed copy is counted and its source is kept, even for mv.
        if (!CopyOnService(copy, error)) {
            ++failed;
            Fields f = fields;
            f.emplace_back("reason", error);
            out.Error("failed: " + name + ": " + error, f);
            return false;
        }
        ++copied;
        out.Emit("done", "copy: " + name, fields);
        if (o.move) {
            CZymRet reply;
            if (!DeleteObject(sourceCall, src.bucket, sourceKey, reply)) {
                ++failed;
                out.Error("cannot remove zym://" + src.bucket + "/" + sourceKey + ": " + FailureText(reply));
            }
        }
        return true;
    };
    if (!o.recursive) {
        // Without -r the source must name one object.
        if (src.key.empty() || src.key.back() == '/') {
            return UsageError(o.command, AddressText(src) + " is a prefix: add -r");
        }
        ObjectInfo info;
        std::string error;
        if (!StatObject(sourceCall, src.bucket, src.key, info, error)) {
            out.Error("cannot read " + AddressText(src) + ": " + error);
            return kExitFailed;
        }
        // The target key follows the upload rule: an empty key or one ending in '/' gets the
        // source's last name.
        const std::string targetKey =
            dst.key.empty() || dst.key.back() == '/' ? dst.key + LastComponent(src.key) : dst.key;
        ObjectInfo there;
        std::string ignored;
        // Any failure to read the target, not just a missing one, leads to a copy.
        if (StatObject(targetCall, dst.bucket, targetKey, there, ignored) &&
            SameObject(info.size, info.etag, there.size, there.etag)) {
            skipOne(src.key, info.size, targetKey);
            return kExitOk;
        }
        // Fails when the copy failed, or when mv could not delete the source afterwards.
        return copyOne(src.key, info.size, targetKey, info.etag) && failed == 0 ? kExitOk : kExitFailed;
    }
    const std::string sourcePrefix = WithSlash(src.key);
    const std::string targetPrefix = WithSlash(dst.key);
    ListingStream listing(sourceCall, src.bucket, sourcePrefix);
    // The target's listing walks beside the source's, both in key order: a key already there with
    // the same size and ETag is not copied again.
    ListingStream targets(targetCall, dst.bucket, targetPrefix);
    std::optional<RemoteEntry> target = targets.Next();
    while (auto entry = listing.Next()) {
        // Entries with no key or a key ending in '/' are skipped, as are excluded keys. The
        // entry's object is the source key, and its key is placed under the target prefix.
        if (entry->key.empty() || entry->key.back() == '/' || Excluded(o.excludes, entry->key)) {
            continue;
        }
        // Advances the target listing up to the source key. With targets "a", "c" and source "b",
        // the target stops at "c" and "b" is copied.
        while (target && target->key < entry->key) {
            target = targets.Next();
        }
        if (target && target->key == entry->key &&
            SameObject(entry->size, entry->etag, target->size, target->etag)) {
            skipOne(entry->object, entry->size, targetPrefix + entry->key);
            continue;
        }
        copyOne(entry->object, entry->size, targetPrefix + entry->key, entry->etag);
    }
    // A source listing error fails the run, though any copies made before it remain.
    if (listing.Failed()) {
        out.Error("cannot list " + AddressText(src) + ": " + FailureText(listing.FailedReply()));
        return kExitFailed;
    }
    // A target listing error is reported but does not by itself fail the run.
    if (targets.Failed()) {
        // Without the target's listing nothing was skipped: every object was copied.
        out.Error("cannot list " + AddressText(dst) + ": " + FailureText(targets.FailedReply()));
    }
    out.Emit("summary",
             std::to_string(copied) + " copied, " + std::to_string(unchanged) + " unchanged" +
                 (failed > 0 ? ", " + std::to_string(failed) + " failed" : ""),
             {{"copied", copied}, {"unchanged", unchanged}, {"failed", static_cast<std::int64_t>(failed)}});
    return failed > 0 ? kExitFailed : kExitOk;
}

// All operand checks run before keys are loaded, so usage mistakes are reported even without
// credentials. Remote-to-remote goes to RemoteToRemote; every other pair goes to LocalRemoteJob.
int TransferCommand(JobOptions o, const Args& args, Output& out)
{
    if (args.operands.size() != 2) {
        return UsageError(o.command, "zym " + o.command + " takes a source and a destination");
    }
    std::string error;
    if (!ParseLimits(args, o.limits, error)) {
        return UsageError(o.command, error);
    }
    o.recursive = args.Has("--recursive");
    o.deleteGone = args.Has("--delete");
    o.dryRun = args.Has("--dry-run");
    o.excludes = args.Values("--exclude");
    // Checked before parsing: an empty operand would otherwise parse as an empty local path.
    if (args.operands[0].empty() || args.operands[1].empty()) {
        return UsageError(o.command, "an empty path names nothing");
    }
    const Address src = ParseAddress(args.operands[0]);
    const Address dst = ParseAddress(args.operands[1]);
    if ((src.remote && src.bucket.empty()) || (dst.remote && dst.bucket.empty())) {
        return UsageError(o.command, "a zym:// address needs a bucket");
    }
    if (!src.remote && !dst.remote) {
        return UsageError(o.command,
                          "one side must be a zym:// address (for two local paths use cp or rsync)");
    }
    // cp and mv may copy between buckets; sync needs a local side.
    if (o.sync && src.remote && dst.remote) {
        return UsageError(o.command, "zym sync takes a local folder and a zym:// prefix");
    }
    auto context = LoadContext(args, error);
    if (!context) {
        out.Error(error);
        return kExitUsage;
    }
    if (src.remote && dst.remote) {
        return RemoteToRemote(o, src, dst, *context, out);
    }
    LocalRemoteJob job(o, *context, out);
    return job.Run(src, dst);
}

// Any status not listed, including kStatusFailed, reads as "failed".
const char* StatusName(int status)
{
    switch (status) {
    case kStatusRunning:
        return "running";
    case kStatusWaiting:
        return "waiting";
    case kStatusStopped:
        return "stopped";
    case kStatusFinished:
        return "finished";
    default:
        return "failed";
    }
}

} // namespace

// cp: no mode flags; -r and the other options are read in TransferCommand.
int CmdCp(const Args& args, Output& out)
{
    JobOptions o;
    o.command = "cp";
    return TransferCommand(o, args, out);
}

// mv: as cp, then removes the sources that reached the target.
int CmdMv(const Args& args, Output& out)
{
    JobOptions o;
    o.command = "mv";
    o.move = true;
    return TransferCommand(o, args, out);
}

// sync: walks whole trees without -r and refuses a single file.
int CmdSync(const Args& args, Output& out)
{
    JobOptions o;
    o.command = "sync";
    o.sync = true;
    return TransferCommand(o, args, out);
}

// Runs the transfers left in the queue by earlier runs, with the given limits. --clear empties the
// queue instead.
int CmdResume(const Args& args, Output& out)
{
    if (!args.operands.empty()) {
        return UsageError("resume", "zym resume takes no operands");
    }
    RunLimits limits;
    std::string error;
    if (!ParseLimits(args, limits, error)) {
        return UsageError("resume", error);
    }
    auto context = LoadContext(args, error);
    if (!context) {
        out.Error(error);
        return kExitUsage;
    }
    InstallInterrupt();
    TransferRun run(*context, out, limits);
    if (!run.Open(error)) {
        out.Error(error);
        return kExitFailed;
    }
    // The queue is cleared only after it opens. The limits were still checked even though nothing
    // runs.
    if (args.Has("--clear")) {
        run.Clear();
        out.Emit("cleared", "the queue is empty", {});
        return kExitOk;
    }
    // Nothing new is queued here; the run works only on rows already stored.
    const RunSummary summary = run.Run();
    if (summary.interrupted) {
        out.Error("interrupted: `zym resume` continues where it stopped");
        return kExitInterrupted;
    }
    out.Emit("summary",
             std::to_string(summary.finished) + " finished" +
                 (summary.failed > 0 ? ", " + std::to_string(summary.failed) + " failed" : ""),
             {{"finished", static_cast<std::int64_t>(summary.finished)},
              {"failed", static_cast<std::int64_t>(summary.failed)}});
    return summary.failed > 0 ? kExitFailed : kExitOk;
}

int CmdStatus(const Args& args, Output& out)
{
    if (!args.operands.empty()) {
        return UsageError("status", "zym status takes no operands");
    }
    std::string error;
    auto context = LoadContext(args, error);
    if (!context) {
        out.Error(error);
        return kExitUsage;
    }
    // Default limits, since status only reads the queue.
    TransferRun run(*context, out, {});
    if (!run.Open(error)) {
        out.Error(error);
        return kExitFailed;
    }
    std::int64_t count = 0;
    // Downloads are listed first, then uploads.
    for (const bool uploads : {false, true}) {
        for (const auto& row : run.Rows(uploads)) {
            ++count;
            const std::string object = "zym://" + row.bucket + "/" + row.object;
            const std::string name =
                uploads ? row.fullpath + " -> " + object : object + " -> " + row.fullpath;
            std::string text = std::string(StatusName(row.status)) + "  " + HumanSize(row.offset) + " of " +
                               HumanSize(row.filesize) + "  " + name;
            // Error text is shown only for rows at or past kStatusFailed.
            if (row.status >= kStatusFailed && !row.errormsg.empty()) {
                text += "  (" + row.errormsg + ")";
            }
            out.Emit("transfer", text,
                     {{"direction", std::string(uploads ? "upload" : "download")},
                      {"status", std::string(StatusName(row.status))},
                      {"bucket", row.bucket},
                      {"key", row.object},
                      {"path", row.fullpath},
                      {"bytes", row.offset},
                      {"size", row.filesize},
                      {"error", row.errormsg}});
        }
    }
    // An empty queue still succeeds, with a message instead of rows.
    if (count == 0) {
        out.Emit("empty", "nothing to resume", {});
    }
    return kExitOk;
}

} // namespace zym::cli
