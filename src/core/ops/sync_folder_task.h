#pragma once
// syncFolder: a local folder and the page's open prefix, compared by the sync planner either way.
// A preview only reads (the walk, the listing, the checksums of same-size files) and answers the
// plan: per kind the count, the bytes and the first rows. Carrying it out plans again (what holds
// now is what is done), and only once the whole plan is known queues the new and changed files as
// any upload or download is queued, deletes the local files that are gone from the bucket, and
// answers the keys that are gone from the folder for the page to delete as its Delete does.
#include "ops/ops_services.h"
#include "ops/page_reply.h"
#include "sync/sync_planner.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zym {

class AddingBracket;
class CTransDatabase;
struct StopLoadFlags;

// {"location":"..","bucket":"..","prefix":"a/b/","folder":"/home/..","direction":"upload"|"download",
//  "delete":0|1,"run":0|1}
struct SyncFolderRequest
{
    std::string location;
    std::string bucket;
    std::string prefix; // "" or ending in "/"
    std::string folder; // an absolute path
    SyncDirection direction = SyncDirection::Upload;
    bool deleteGone = false;
    bool run = false; // false: the preview
};

// nullopt when the argument is not such an object (no bucket, a folder that is not absolute, an
// unknown direction).
std::optional<SyncFolderRequest> ParseSyncFolder(const std::string& argument);

// The queue the transfers go to, as addFile and saveFile use it.
struct SyncFolderQueue
{
    CTransDatabase& db;
    AddingBracket& adding; // the engine's adding bracket: nothing starts while rows go in
    StopLoadFlags& stop;
    std::shared_ptr<const void> keepAlive; // owns what the references point into
};

// The previews being planned, each with a stop of its own: a page that leaves a preview stops
// its walk, listing and checksums ({"stop":1}); carrying a plan out is never stopped this way.
class SyncPreviewStops
{
public:
    // A preview's own stop, which the pool's stop (`whole`) also ends; registered until `Done`.
    CancelTokenPtr Begin(const CancelTokenPtr& whole);
    void Done(const CancelTokenPtr& mine);
    // Stops every preview now being planned; answers how many.
    std::size_t StopAll();

private:
    std::mutex lock_;
    std::vector<CancelTokenPtr> running_;
};

// {"stop":1}: the page left its previews.
bool IsSyncStopRequest(const std::string& argument);

class CSyncFolderTask : public CPageTask
{
public:
    // cacheFile: where the checksums of files already read are kept ("" keeps none).
    CSyncFolderTask(SyncFolderQueue queue, OpsServices services, SyncFolderRequest request,
                    std::string cacheFile, std::shared_ptr<SyncPreviewStops> previews, ReplyTargetPtr target)
        : CPageTask("", std::move(target)), queue_(std::move(queue)), services_(std::move(services)),
          request_(std::move(request)), cacheFile_(std::move(cacheFile)), previews_(std::move(previews))
    {}
    void Run() override;

private:
    // The reply; `problem` says why the plan cannot be trusted ("" when it can).
    std::string CarryOut(SyncPlanner& planner, const ServiceCall& call,
                         const std::function<std::string()>& problem);

    SyncFolderQueue queue_;
    OpsServices services_;
    SyncFolderRequest request_;
    std::string cacheFile_;
    std::shared_ptr<SyncPreviewStops> previews_;
};

} // namespace zym
