/*
 * Merges two streams into one action per key: the local walk and the listing, each of which must
 * come in strictly ascending key order. Pull fetches the next entry of a stream into local_ or
 * remote_, checks it against the last key of that stream and passes over excluded keys. Next
 * compares the two current entries. It takes the smaller key alone, or both when the keys are
 * equal, and chooses the kind from the direction and deleteGone. Compare decides an equal pair by
 * size, then content, then modification time. A disorder sets error_, and every later Next returns
 * nullopt.
 */
#include "sync/sync_planner.h"

#include <fnmatch.h>

namespace zym {

const char* SyncKindName(SyncKind kind)
{
    switch (kind) {
    case SyncKind::New:
        return "new";
    case SyncKind::Changed:
        return "changed";
    case SyncKind::Delete:
        return "delete";
    case SyncKind::Same:
        return "same";
    case SyncKind::Skip:
        return "skip";
    }
    // Reached only for a value outside the five kinds, such as an integer cast to SyncKind.
    return "";
}

bool Excluded(const std::vector<std::string>& patterns, const std::string& key)
{
    const auto slash = key.rfind('/');
    const std::string last = slash == std::string::npos ? key : key.substr(slash + 1);
    for (const std::string& pattern : patterns) {
        // Without FNM_PATHNAME a "*" also matches "/". The last component is tried as well, so the
        // pattern "b.log" excludes "a/b.log" although it does not match the whole key.
        if (::fnmatch(pattern.c_str(), key.c_str(), 0) == 0 ||
            ::fnmatch(pattern.c_str(), last.c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

bool SafeRelativeKey(const std::string& key)
{
    // An empty key, a key with a leading "/" and a folder marker ending in "/" are all rejected
    // before any component is read.
    if (key.empty() || key.front() == '/' || key.back() == '/') {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const auto slash = key.find('/', start);
        const std::string part =
            key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // An empty part catches "a//b". "a/../b" fails at "..", and the engine's own working-file
        // names can never become a target.
        if (part.empty() || part == "." || part == ".." || IsWorkingFile(part)) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

SyncPlanner::SyncPlanner(LocalSource local, RemoteSource remote, SyncOptions options, ContentCheck check)
    : localSource_(std::move(local)), remoteSource_(std::move(remote)), options_(std::move(options)),
      check_(std::move(check))
{
    // The default reads the local file and compares it with the listing's size and ETag.
    if (!check_) {
        check_ = [](const LocalEntry& l, const RemoteEntry& r) {
            return CheckContent(l.path, r.size, r.etag);
        };
    }
}

namespace {

// How a disorder names the entry: the walk by its key, the listing by the object's own name.
const std::string& Named(const LocalEntry& entry)
{
    return entry.key;
}
const std::string& Named(const RemoteEntry& entry)
{
    return entry.object;
}

} // namespace

template <typename Entry>
void SyncPlanner::Pull(const std::function<std::optional<Entry>()>& source, std::optional<Entry>& next,
                       std::string& last, const char* stream)
{
    for (;;) {
        // The order check runs before the exclude test, so an excluded key still becomes `last`.
        // An equal key (a duplicate) counts as disorder just like a smaller one.
        next = source();
        if (!next) {
            return;
        }
        if (!last.empty() && next->key <= last) {
            error_ = std::string(stream) + " came out of key order at " + Named(*next);
            // Emptying next makes the stream look ended, and error_ stops Next on its next check.
            next.reset();
            return;
        }
        last = next->key;
        if (!Excluded(options_.excludes, next->key)) {
            return;
        }
    }
}

void SyncPlanner::PullLocal()
{
    Pull(localSource_, local_, lastLocal_, "the local walk");
}

void SyncPlanner::PullRemote()
{
    Pull(remoteSource_, remote_, lastRemote_, "the listing");
}

SyncAction SyncPlanner::Compare(LocalEntry local, RemoteEntry remote)
{
    SyncAction action;
    action.key = local.key;
    // A size difference decides the pair without reading the file.
    if (local.size != remote.size) {
        action.kind = SyncKind::Changed;
        action.reason = "size";
    } else {
        switch (check_(local, remote)) {
        case ContentMatch::Same:
            action.kind = SyncKind::Same;
            break;
        case ContentMatch::Differs:
            action.kind = SyncKind::Changed;
            action.reason = "content";
            break;
        case ContentMatch::Unknown: {
            // With unknownByTime, only a strictly newer source counts as changed. On upload, local
            // 100 against remote 90 gives Changed "newer", while 90 against 90 gives Same with an
            // empty reason. Without unknownByTime the result is always Changed "unknown".
            const bool sourceNewer = options_.direction == SyncDirection::Upload ? local.mtime > remote.mtime
                                                                                 : remote.mtime > local.mtime;
            const bool changed = !options_.unknownByTime || sourceNewer;
            action.kind = changed ? SyncKind::Changed : SyncKind::Same;
            action.reason = changed ? (options_.unknownByTime ? "newer" : "unknown") : "";
            break;
        }
        }
    }
    action.local = std::move(local);
    action.remote = std::move(remote);
    return action;
}

std::optional<SyncAction> SyncPlanner::Next()
{
    if (!started_) {
        started_ = true;
        // The first call fills both current entries. Later calls refill only the stream or streams
        // that the previous action used.
        PullLocal();
        PullRemote();
    }
    const bool upload = options_.direction == SyncDirection::Upload;
    for (;;) {
        if (!error_.empty() || (!local_ && !remote_)) {
            return std::nullopt;
        }
        SyncAction action;
        // The local key is taken when the listing has ended or the local key sorts first. On
        // upload it is new. On download it is a file the bucket lacks, to be deleted or passed
        // over.
        if (local_ && (!remote_ || local_->key < remote_->key)) {
            action.key = local_->key;
            // The entry is moved out before PullLocal overwrites local_ with the following one.
            action.local = std::move(local_);
            PullLocal();
            if (upload) {
                action.kind = SyncKind::New;
                action.reason = "new";
            } else if (options_.deleteGone) {
                action.kind = SyncKind::Delete;
                action.reason = "gone";
            } else {
                continue;
            }
        } else if (remote_ && (!local_ || remote_->key < local_->key)) {
            action.key = remote_->key;
            action.remote = std::move(remote_);
            PullRemote();
            // Folder markers are passed over in both directions, so they never become a delete on
            // upload.
            if (!action.key.empty() && action.key.back() == '/') {
                continue; // a folder marker: neither a file to fetch nor one that is gone
            }
            if (!upload) {
                // An empty key is a single file and is allowed. Any other key must be a path that
                // stays below the folder.
                if (!action.key.empty() && !SafeRelativeKey(action.key)) {
                    action.kind = SyncKind::Skip;
                    action.reason = "not a safe local path";
                } else {
                    action.kind = SyncKind::New;
                    action.reason = "new";
                }
            } else if (options_.deleteGone) {
                action.kind = SyncKind::Delete;
                action.reason = "gone";
            } else {
                continue;
            }
        } else {
            // Equal keys: both entries are consumed and both streams advance before Compare runs.
            LocalEntry local = std::move(*local_);
            RemoteEntry remote = std::move(*remote_);
            PullLocal();
            PullRemote();
            action = Compare(std::move(local), std::move(remote));
        }
        // An error found while pulling the next entries voids the action taken with them.
        if (!error_.empty()) {
            return std::nullopt;
        }
        return action;
    }
}

} // namespace zym
