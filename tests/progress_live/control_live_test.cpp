// Deleting running transfers and changing an object's headers against the local service.
#include "../service_live/live_service.h"
#include "../store/store_scratch.h"
#include "ops/transfer_control_task.h"
#include "platform/digest.h"
#include "service/error_text.h"
#include "transfer/download_files.h"
#include "transfer/transfer_engine.h"

#include <filesystem>
#include <thread>

using namespace zym;
using namespace zymtest;

namespace {

using namespace std::chrono_literals;
// Kept as a std::string so each EXPECT_EQ against a RunControlAction reply compares text.
const std::string kSuccess(kSuccessReply);
// The text promptText returns for "ChangeError"; the failure test expects every failed
// setMetaObject message to begin with it.
const char* kChangeError = "Changing the file properties failed";

// Waits for a file another thread creates (the engine gives no signal for it).
bool AppearsWithin(const std::string& path, std::chrono::seconds limit)
{
    // The deadline is taken once on the steady clock, so a change of the wall clock during the
    // wait neither stretches nor cuts it.
    const auto end = std::chrono::steady_clock::now() + limit;
    // The existence check runs before the deadline check, so a file that appears during the last
    // 20 ms sleep still counts as found.
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// An upload task that starts a multipart upload on the service, records its id in the queue
// and then waits to be stopped, leaving the abort to whoever deletes the row.
class StartsMultipart : public TransferTask
{
public:
    // The engine's task factory builds one of these for the row it is handed, moving the row and
    // context in.
    StartsMultipart(TransferRow row, TransferContext context)
        : row_(std::move(row)), context_(std::move(context))
    {}
    // Opens the multipart upload and saves its id under the row key, so the delete path can find
    // and abort it. It then sets offset to 1 even when initiation failed, so a failure is caught
    // only by the upload count that WaitUploadOpen checks.
    TaskResult Run() override
    {
        CZymInitiateMultipartUploadRet reply;
        if (InitiateMultipartUpload(LiveCall(), row_.bucket, row_.object, reply)) {
            context_.database.SaveUploadId(row_.key, reply.UploadId);
        }
        context_.progress->offset.store(1); // the test's sign that the upload exists
        // Blocks until the stop token fires or 60 s pass; either way it returns an empty result
        // and never aborts the upload itself.
        context_.stop->Token()->WaitFor(60s);
        return {};
    }

private:
    TransferRow row_;
    TransferContext context_;
};

// Creates one bucket for the whole suite and a fresh engine and queue database for each test. The
// engine's task factory builds a StartsMultipart for every row it is asked for, and services_
// hands the engine and live calls to RunControlAction.
class ControlLive : public zym::testing::StoreScratch
{
protected:
    // bucket_ is static and shared by all tests of the suite, so each test uses its own object
    // names in it.
    static void SetUpTestSuite()
    {
        bucket_ = UniqueBucket("control");
        CZymRet reply;
        ASSERT_TRUE(CreateBucket(LiveCall(), bucket_, reply)) << reply.Code;
    }
    void SetUp() override
    {
        StoreScratch::SetUp();
        TaskServices services;
        services.serviceCall = [](const TransferRow&) {
            return LiveCall();
        };
        services.verifyDownloads = [] {
            return false;
        };
        engine_ = std::make_unique<CTransferEngine>(
            services, [](const TransferRow& row, TransferContext context) -> TransferTaskPtr {
                return std::make_unique<StartsMultipart>(row, std::move(context));
            });
        // The queue database is a file in this test's scratch folder, so each test starts with an
        // empty queue; it is opened before Start.
        ASSERT_TRUE(engine_->Database().Open(Path("queue.db"), false));
        ASSERT_TRUE(engine_->Start());
        engine_->Conditions().SetMainWindowReady(true);
        engine_->Conditions().SetLoggedIn(true);
        engine_->Conditions().SetPageLoaded(true);
        // RunControlAction reaches the engine and the service only through services_; promptText
        // answers only the two words the tests check and gives an empty string for any other.
        services_.engine = engine_.get();
        services_.callFor = [](const std::string& location) {
            return LiveCall(location);
        };
        services_.promptText = [](std::string_view word) {
            return word == "ChangeError" ? std::string(kChangeError)
                   : word == "JsonError" ? std::string("Invalid JSON")
                                         : std::string();
        };
    }
    void TearDown() override
    {
        // The engine is released before the scratch folder is torn down, because its queue
        // database is a file in that folder.
        engine_.reset();
        StoreScratch::TearDown();
    }

    // Lists the bucket's open multipart uploads and keeps the ids whose key equals the given name
    // exactly. It uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in
    // functions returning void.
    static std::vector<std::string> OpenUploads(const std::string& key)
    {
        CZymListMultipartUploadRet list;
        EXPECT_TRUE(ListMultipartUploads(LiveCall(), bucket_, list));
        std::vector<std::string> ids;
        for (const UploadEntry& entry : list.Uploads) {
            if (entry.Key == key) {
                ids.push_back(entry.UploadId);
            }
        }
        return ids;
    }
    // The key is the SHA-1 hex of bucket plus object, so two objects get two keys, and
    // StartsMultipart saves the upload id under it. No file is written at fullpath, and
    // StartsMultipart never reads it.
    TransferRow UploadRow(const std::string& object)
    {
        TransferRow row;
        row.key = Sha1Hex(bucket_ + object);
        row.bucket = bucket_;
        row.object = object;
        row.fullpath = Path(object);
        row.filesize = 50 * 1024 * 1024;
        row.status = kStatusWaiting;
        return row;
    }
    // Waits until the task of the row has its upload open on the service.
    void WaitUploadOpen(const std::string& object)
    {
        // Polls until LiveOffset turns nonzero (StartsMultipart stores 1) or 10 s pass. It then
        // asserts exactly one open upload for the object, which is the real check, since the
        // offset is set even when initiation failed.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (engine_->Uploads().LiveOffset(bucket_, object) == 0 &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_EQ(OpenUploads(object).size(), 1u) << object;
    }

    static inline std::string bucket_;
    std::unique_ptr<CTransferEngine> engine_;
    ControlServices services_;
};

TEST_F(ControlLive, DeletingRunningMultipartUploadAbortsItOnTheService)
{
    // Both rows are added between BeginAdding and EndAdding, and each has its upload open on the
    // service before any delete is sent.
    engine_->BeginAdding();
    ASSERT_TRUE(engine_->Database().AddUpload(UploadRow("big/one.bin")));
    ASSERT_TRUE(engine_->Database().AddUpload(UploadRow("big/two.bin")));
    engine_->EndAdding();
    WaitUploadOpen("big/one.bin");
    WaitUploadOpen("big/two.bin");
    // The list names one bucket and object; only that upload may disappear from the service, and
    // only one transfer stays active.
    EXPECT_EQ(RunControlAction("deleteUpload",
                               "{\"list\":[{\"bucket\":\"" + bucket_ + "\",\"object\":\"big/one.bin\"}]}",
                               services_),
              kSuccess);
    EXPECT_TRUE(OpenUploads("big/one.bin").empty());
    EXPECT_EQ(OpenUploads("big/two.bin").size(), 1u);
    EXPECT_EQ(engine_->Uploads().ActiveCount(), 1);

    // With "all" set no list is given; the remaining upload is aborted and the queue is left
    // without upload rows.
    EXPECT_EQ(RunControlAction("deleteUpload", R"({"all":1,"finish":0})", services_), kSuccess);
    EXPECT_TRUE(OpenUploads("big/two.bin").empty());
    EXPECT_EQ(engine_->Uploads().ActiveCount(), 0);
    std::vector<TransferRow> rows;
    engine_->Database().ListUploads(-1, 0, rows);
    EXPECT_TRUE(rows.empty());
}

TEST_F(ControlLive, DeletingRunningDownloadRemovesItsTemporaryFiles)
{
    // The 32 MiB body together with the throttled GET below keeps the download running long enough
    // for the delete to meet it mid-transfer.
    const std::string body(32 * 1024 * 1024, 'z');
    CZymRet put;
    ASSERT_TRUE(PutObject(LiveCall(), bucket_, "slow.bin", body, {}, put));
    // Slows the service's GET of slow.bin to the given throttle so the download is still in
    // progress when it is deleted.
    FaultRule slow(R"({"method":"GET","bucket":")" + bucket_ +
                   R"(","key":"slow.bin","throttle_bps":400000})");
    TransferRow row;
    // A fixed key is used here instead of a hash; it only has to identify the row in the queue.
    row.key = "etag-slow";
    row.bucket = bucket_;
    row.object = "slow.bin";
    row.fullpath = Path("slow.bin");
    row.filesize = static_cast<std::int64_t>(body.size());
    row.status = kStatusWaiting;
    engine_->BeginAdding();
    ASSERT_TRUE(engine_->Database().AddDownload(row));
    engine_->EndAdding();
    // The progress file is the sign that the download has started. On timeout each queued download
    // row's status and error are reported before the assert fails, to show why nothing began.
    const bool appeared = AppearsWithin(ProgressFilePath(row.fullpath), 20s);
    if (!appeared) {
        std::vector<TransferRow> rows;
        engine_->Database().ListDownloads(-1, 0, rows);
        for (const auto& r : rows) {
            ADD_FAILURE() << r.status << " " << r.errornum << " " << r.errormsg << " data "
                          << std::filesystem::exists(DataFilePath(row.fullpath));
        }
    }
    ASSERT_TRUE(appeared);
    ASSERT_TRUE(std::filesystem::exists(DataFilePath(row.fullpath)));

    // Deleting by fullpath must remove the data and progress files, leave no finished file at
    // fullpath, and drop the row from the queue.
    EXPECT_EQ(
        RunControlAction("deleteDownload", R"({"list":[{"fullpath":")" + row.fullpath + R"("}]})", services_),
        kSuccess);
    EXPECT_FALSE(std::filesystem::exists(DataFilePath(row.fullpath)));
    EXPECT_FALSE(std::filesystem::exists(ProgressFilePath(row.fullpath)));
    EXPECT_FALSE(std::filesystem::exists(row.fullpath));
    EXPECT_EQ(engine_->Downloads().ActiveCount(), 0);
    std::vector<TransferRow> rows;
    engine_->Database().ListDownloads(-1, 0, rows);
    EXPECT_TRUE(rows.empty());
}

TEST_F(ControlLive, SetMetaObjectChangesContentTypeAndKeepsTheBytes)
{
    // The non-printable bytes make the later body comparison check that the change kept every
    // byte, not just the printable text.
    const std::string body = "bytes that must survive \x01\x02";
    CZymRet put;
    ASSERT_TRUE(PutObject(LiveCall(), bucket_, "meta/m.txt", body, {{"Content-Type", "text/plain"}}, put));
    // Besides Content-Type, the headers include an entry with an empty name and a meta header with
    // an empty value; the call is still expected to succeed, so these entries must not make the
    // change fail.
    const std::string argument =
        R"({"bucket":")" + bucket_ + R"(","object":"meta/m.txt","location":")" + kLocation +
        R"(","canonicalized_zym_headers":{"Content-Type":"image/png","":"x","x-zym-meta-e":""}})";
    EXPECT_EQ(RunControlAction("setMetaObject", argument, services_), kSuccess);
    HttpResponse response;
    CZymRet read;
    ASSERT_TRUE(ReadObject(LiveCall(), bucket_, "meta/m.txt", response, read));
    EXPECT_EQ(response.body, body);
    // The search leaves out the first letter so the header name matches whether the service writes
    // it as "Content-Type" or "content-type".
    EXPECT_NE(response.headers.find("ontent-type: image/png"), std::string::npos) << response.headers;
}

// The settled failure replies: code 1 only for an argument that is not JSON; a failed change
// carries the failure's code (10 refused by the service, 9 the service not reached) and names
// the change before the cause.
TEST_F(ControlLive, SetMetaObjectFailureNamesTheChange)
{
    // "no/such" does not exist, so the service refuses the change. The reply must start with code
    // 10, then kChangeError and " (" before the cause.
    const std::string missing = R"({"bucket":")" + bucket_ + R"(","object":"no/such","location":")" +
                                kLocation + R"(","canonicalized_zym_headers":{"Content-Type":"image/png"}})";
    const std::string reply = RunControlAction("setMetaObject", missing, services_);
    // rfind with position 0 can only match at the start, so comparing its result to 0 checks that
    // the reply begins with the expected prefix.
    EXPECT_EQ(reply.rfind("{\"error\":10,\"message\":\"" + std::string(kChangeError) + " (", 0), 0u) << reply;
    ControlServices unreachable = services_;
    unreachable.callFor = [](const std::string& location) {
        ServiceCall call = LiveCall(location);
        // Port 1 on loopback has nothing listening, so the call fails before reaching the service
        // and the code must be 9.
        call.host = "127.0.0.1:1"; // nothing listens there
        return call;
    };
    const std::string lost = RunControlAction("setMetaObject", missing, unreachable);
    EXPECT_EQ(lost.rfind("{\"error\":9,\"message\":\"" + std::string(kChangeError) + " (", 0), 0u) << lost;
    // A malformed text, a valid JSON array and a valid JSON string all give code 1 with the
    // "JsonError" prompt text; only a JSON object is accepted as an argument.
    for (const char* notJson : {"{bad", "[1,2]", "\"text\""}) {
        EXPECT_EQ(RunControlAction("setMetaObject", notJson, services_),
                  R"({"error":1,"message":"Invalid JSON"})")
            << notJson;
    }
}

} // namespace
