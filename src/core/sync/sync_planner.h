#pragma once
// The plan of a folder sync: the local walk and the bucket listing, both in key order, merged as
// two streams, one key at a time, so that a tree of any size is planned in the memory of one
// listing page and one folder path. Each key gets one action:
//   New      only in the source;
//   Changed  in both, and the sizes differ, or the content differs where it can be known (the
//            file's MD5 against a plain-MD5 ETag or the multipart checksum of a multipart one),
//            else (unknownByTime) the source is newer than the destination;
//   Delete   only in the destination, when gone keys are to be removed;
//   Same     in both and unchanged (reported so that callers can count it);
//   Skip     a key the destination cannot hold (an object key that is no safe local path).
// Excluded keys get no action at all. The command line and the pages use this one planner.
#include "sync/content_check.h"
#include "sync/listing_stream.h"
#include "sync/local_walk.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zym {

enum class SyncDirection
{
    Upload,   // local folder -> bucket prefix
    Download, // bucket prefix -> local folder
};

enum class SyncKind
{
    New,
    Changed,
    Delete,
    Same,
    Skip,
};

struct SyncOptions
{
    SyncDirection direction = SyncDirection::Upload;
    bool deleteGone = false;
    std::vector<std::string> excludes; // shell patterns, matched against the key and its last component
    // When the content cannot be known: true compares modification times (sync), false counts
    // the pair as changed (a copy, which must never keep other bytes).
    bool unknownByTime = true;
};

struct SyncAction
{
    SyncKind kind = SyncKind::Same;
    std::string key; // relative key ("" for a single file)
    std::optional<LocalEntry> local;
    std::optional<RemoteEntry> remote;
    std::string reason; // "size", "content", "newer", "new", "gone", or why a key is skipped
};

const char* SyncKindName(SyncKind kind);

// True when a shell pattern of the list matches the key or its last component.
bool Excluded(const std::vector<std::string>& patterns, const std::string& key);

// True when an object key (relative to the prefix) can be a file below a folder: no empty,
// "." or ".." component, no leading "/", not a folder marker.
bool SafeRelativeKey(const std::string& key);

class SyncPlanner
{
public:
    using LocalSource = std::function<std::optional<LocalEntry>()>;
    using RemoteSource = std::function<std::optional<RemoteEntry>()>;
    // Compares a pair whose sizes agree; the default reads the file (CheckContent).
    using ContentCheck = std::function<ContentMatch(const LocalEntry&, const RemoteEntry&)>;

    SyncPlanner(LocalSource local, RemoteSource remote, SyncOptions options, ContentCheck check = {});

    // The next action in key order; nullopt at the end, or when a stream broke its order (Error()).
    std::optional<SyncAction> Next();
    // Empty unless the plan stopped early because a stream came out of key order. A delete planned
    // before the disorder showed may name a key that exists: callers carry out deletes only once
    // the plan has ended without an error.
    const std::string& Error() const { return error_; }

private:
    // The next entry of a stream that the excludes leave, into next; a key not above the last
    // one (stream names the stream) stops the plan with an error.
    template <typename Entry>
    void Pull(const std::function<std::optional<Entry>()>& source, std::optional<Entry>& next,
              std::string& last, const char* stream);
    void PullLocal();
    void PullRemote();
    SyncAction Compare(LocalEntry local, RemoteEntry remote);

    LocalSource localSource_;
    RemoteSource remoteSource_;
    SyncOptions options_;
    ContentCheck check_;
    std::optional<LocalEntry> local_;
    std::optional<RemoteEntry> remote_;
    std::string lastLocal_, lastRemote_;
    bool started_ = false;
    std::string error_;
};

} // namespace zym
