// Failed requests against the local service, through FailureReply to the page's reply text
// and the log line. Fault rules of the service provide resets and delays.
#include "app/log.h"
#include "live_service.h"
#include "scratch_folder.h"
#include "service/failure_reply.h"

#include <filesystem>
#include <sstream>
#include <unistd.h>

using namespace zym;
using namespace zymtest;

namespace {

// Fixture over a suite-wide bucket that opens a log for each test, so the lines a test writes can
// be searched for in the file.
class FailuresLive : public LiveBucketTest
{
protected:
    // Creates the shared bucket once for the whole suite, not once per test.
    static void SetUpTestSuite() { CreateSuiteBucket("failures"); }

    void SetUp() override
    {
        folder_ = scratch_.Root() / "work";
        // The log lives in the scratch folder's work directory. If it fails to open, the test
        // stops before any request is made.
        ASSERT_TRUE(log_.OpenLog(folder_.string()));
    }

    // Reads the log in binary mode so the CRLF line ends stay intact for Logged to match.
    std::string LogText() const
    {
        std::ifstream in(log_.FilePath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A line matches only together with its CRLF ending, so a line that is merely the start of a
    // longer one does not count.
    bool Logged(const std::string& line) const { return LogText().find(line + "\r\n") != std::string::npos; }

    zymtest::ScratchFolder scratch_{"live-log"};

    std::filesystem::path folder_;
    Log log_;
};

} // namespace

TEST_F(FailuresLive, ServiceErrorsBecomeCodeTenWithTheServiceWords)
{
    Put("exists", "x");
    // One refused request: its label, the call that fills a CZymRet, the expected service code and
    // the text expected for language 1.
    struct Case
    {
        const char* what;
        std::function<bool(CZymRet&)> request;
        const char* code;
        const char* chinese;
    };
    const std::string missingBucket = UniqueBucket("missing");
    // Copies of the live call with one key field altered produce the signature and unknown-id
    // failures, while the shared call stays unchanged.
    ServiceCall wrongSecret = LiveCall();
    wrongSecret.keys.secret = "not-the-secret";
    ServiceCall unknownId = LiveCall();
    unknownId.keys.id = "nobody";
    const Case cases[] = {
        {"no such bucket",
         [&](CZymRet& r) {
             CZymListObjectRet list;
             const bool ok = ListObjects(LiveCall(), missingBucket, list, "", "", "", "1000");
             r = list;
             return ok;
         },
         "NoSuchBucket", "Bucket不存在"},
        {"no such key",
         [&](CZymRet& r) {
             CZymCopyRet copy;
             const bool ok = CopyObject(LiveCall(), bucket_, "target", bucket_, "missing \"key\"", copy);
             r = copy;
             return ok;
         },
         "NoSuchKey", "文件不存在"},
        {"signature mismatch", [&](CZymRet& r) { return DeleteObject(wrongSecret, bucket_, "exists", r); },
         "SignatureDoesNotMatch", "签名错误"},
        {"unknown key id", [&](CZymRet& r) { return DeleteObject(unknownId, bucket_, "exists", r); },
         "InvalidAccessKeyId", "Access Key ID不存在"},
    };
    for (const auto& c : cases) {
        CZymRet reply;
        ASSERT_FALSE(c.request(reply)) << c.what;
        // A service refusal leaves Result at 0, and only Code and Message carry the failure.
        EXPECT_EQ(reply.Result, 0) << c.what;
        ASSERT_EQ(reply.Code, c.code) << c.what;
        ASSERT_FALSE(reply.Message.empty()) << c.what;
        // Language 2 answers with the service code itself and language 1 with the case's Chinese
        // text, both under error 10.
        EXPECT_EQ(FailureReply(reply, "Op", c.what, 2, log_),
                  std::string("{\"error\":10,\"message\":\"") + c.code + "\"}");
        EXPECT_EQ(FailureReply(reply, "Op", c.what, 1, log_),
                  std::string("{\"error\":10,\"message\":\"") + c.chinese + "\"}");
        // The log line pairs the code with the service's own message, whichever language was asked
        // for.
        EXPECT_TRUE(Logged("[Op][" + std::string(c.what) + "][" + c.code + "," + reply.Message + "]"))
            << LogText();
    }
    // The refused deletes changed nothing.
    EXPECT_EQ(Read(bucket_, "exists"), "x");
}

TEST_F(FailuresLive, ResetConnectionIsATransportFailure)
{
    FaultRule rule("{\"bucket\":\"" + bucket_ + "\",\"method\":\"GET\",\"reset\":true}");
    CZymListObjectRet list;
    ASSERT_FALSE(ListObjects(LiveCall(), bucket_, list, "", "", "", "1000"));
    // A reset before any reply byte: libcurl reports it as a receive failure.
    ASSERT_EQ(list.Result, CURLE_RECV_ERROR);
    // A transport failure has no service code; Result holds the libcurl code instead.
    EXPECT_EQ(list.Code, "");
    // Transport failures use error 9 and name the libcurl code, or give its Chinese text for
    // language 1.
    EXPECT_EQ(FailureReply(list, "DeleteFileError", bucket_, 2, log_),
              "{\"error\":9,\"message\":\"CURLE_RECV_ERROR\"}");
    EXPECT_EQ(FailureReply(list, "DeleteFileError", bucket_, 1, log_),
              "{\"error\":9,\"message\":\"无法接收网络数据\"}");
    EXPECT_TRUE(Logged("[DeleteFileError][" + bucket_ + "][56,CURLE_RECV_ERROR]")) << LogText();
}

TEST_F(FailuresLive, SlowReplyRunsIntoTheTimeLimit)
{
    Put("slow key", "x");
    FaultRule rule("{\"bucket\":\"" + bucket_ + "\",\"method\":\"DELETE\",\"delay_ms\":5000}");
    ServiceCall call = LiveCall();
    // A one-second limit against a five-second delay makes the timeout certain and not a matter of
    // timing.
    call.timeoutSeconds = 1;
    CZymRet reply;
    ASSERT_FALSE(DeleteObject(call, bucket_, "slow key", reply));
    ASSERT_EQ(reply.Result, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(FailureReply(reply, "DeleteFileError", "slow key", 2, log_),
              "{\"error\":9,\"message\":\"CURLE_OPERATION_TIMEDOUT\"}");
    EXPECT_EQ(FailureReply(reply, "DeleteFileError", "slow key", 1, log_),
              "{\"error\":9,\"message\":\"访问超时\"}");
    EXPECT_TRUE(Logged("[DeleteFileError][slow key][28,CURLE_OPERATION_TIMEDOUT]")) << LogText();
}

TEST_F(FailuresLive, InjectedErrorStatusCarriesItsCode)
{
    FaultRule rule(
        "{\"bucket\":\"" + bucket_ +
        "\",\"method\":\"POST\",\"status\":503,\"code\":\"SlowDown\",\"message\":\"Reduce your rate\"}");
    CZymInitiateMultipartUploadRet init;
    ASSERT_FALSE(InitiateMultipartUpload(LiveCall(), bucket_, "k", init));
    EXPECT_EQ(init.Code, "SlowDown");
    EXPECT_EQ(init.UploadId, "");
    // Unlike the codes above, language 1 still answers with the raw code SlowDown here.
    EXPECT_EQ(FailureReply(init, "CopyBigFileError", "k", 1, log_),
              "{\"error\":10,\"message\":\"SlowDown\"}");
    EXPECT_TRUE(Logged("[CopyBigFileError][k][SlowDown,Reduce your rate]")) << LogText();
}

TEST_F(FailuresLive, UploadCallbackReachesTheRecorder)
{
    const std::string name = UniqueBucket("cb");
    // The object name holds a space, a slash, a non-ASCII letter, a plus and quotes, to exercise
    // the form encoding of the callback body.
    ASSERT_TRUE(NotifyUploadCallback(LiveEndpoint() + "/_callback/" + name, bucket_, "a b/é+\"q\".txt"));
    JsonPtr records = Control("GET", "/_control/callbacks?name=" + name);
    ASSERT_TRUE(records);
    // The recorder's answer is accepted either as a bare array or as an object holding a callbacks
    // array.
    const cJSON* list = cJSON_IsArray(records.get())
                            ? records.get()
                            : cJSON_GetObjectItemCaseSensitive(records.get(), "callbacks");
    ASSERT_TRUE(cJSON_IsArray(list)) << cJSON_PrintUnformatted(records.get());
    ASSERT_EQ(cJSON_GetArraySize(list), 1);
    const cJSON* record = cJSON_GetArrayItem(list, 0);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(record, "method")->valuestring, "PUT");
    // In the form encoding a space becomes plus, while slash, plus, quotes and UTF-8 bytes are
    // percent-encoded.
    EXPECT_EQ(std::string(cJSON_GetObjectItemCaseSensitive(record, "body")->valuestring),
              "bucket=" + bucket_ + "&object=a+b%2F%C3%A9%2B%22q%22.txt");

    // A callback address that answers an error status is a failure.
    FaultRule rule("{\"path\":\"/_callback/" + name + "-bad\",\"status\":500}");
    // The fault rule makes the -bad path answer 500, and NotifyUploadCallback must report that as
    // false.
    EXPECT_FALSE(NotifyUploadCallback(LiveEndpoint() + "/_callback/" + name + "-bad", bucket_, "k"));
}
