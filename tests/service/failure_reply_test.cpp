/*
 * Checks FailureReply, which turns a failed call into a reply text and writes one log line. A
 * nonzero Result gives code 9 and the transfer-library text in the requested language, and the
 * service code is then ignored. Otherwise the reply has code 10 and the service code, translated
 * for language 1. Each call logs "[operation][name][first,second]" ending in CRLF, using the
 * reply's text for transport failures and the service's own code and message otherwise.
 */
#include "app/log.h"
#include "scratch_folder.h"
#include "service/failure_reply.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace zym;

namespace {

class FailureReplyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = scratch_.Root() / "work";
        ASSERT_TRUE(log_.OpenLog(folder_.string()));
    }

    std::string LogText() const
    {
        std::ifstream in(log_.FilePath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    zymtest::ScratchFolder scratch_{"failure"};

    std::filesystem::path folder_;
    // The log gets a clock that always returns the same time, so the time it writes is the same on
    // every run.
    Log log_{[] {
        return std::time_t{1765400000};
    }};
};

} // namespace

TEST_F(FailureReplyTest, TransportFailureGivesCodeNineAndItsLine)
{
    CZymRet reply;
    reply.Result = 28;
    // Code is filled in only to show that it does not reach the reply when Result is nonzero.
    reply.Code = "ignored";
    EXPECT_EQ(FailureReply(reply, "DeleteFileError", "a.txt", 2, log_),
              "{\"error\":9,\"message\":\"CURLE_OPERATION_TIMEDOUT\"}");
    // With language 1 the timeout text is Chinese, both in the reply and in the logged line.
    EXPECT_EQ(FailureReply(reply, "op", "", 1, log_), "{\"error\":9,\"message\":\"访问超时\"}");
    reply.Result = 17;
    // Code 17 has no text of its own, so the fallback "curl error:[17]" is used in the reply and
    // in the log.
    EXPECT_EQ(FailureReply(reply, "op", "", 2, log_), "{\"error\":9,\"message\":\"curl error:[17]\"}");
    const std::string text = LogText();
    EXPECT_NE(text.find("[DeleteFileError][a.txt][28,CURLE_OPERATION_TIMEDOUT]\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[op][][28,访问超时]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[op][][17,curl error:[17]]\r\n"), std::string::npos) << text;
    EXPECT_EQ(log_.GetErrorLog(), "{\"list\":[]}"); // not kept for the page
}

TEST_F(FailureReplyTest, ServiceFailureShowsTheCodeAndLogsTheServiceWords)
{
    CZymRet reply;
    reply.Code = "NoSuchKey";
    reply.Message = "The specified key does not exist.";
    EXPECT_EQ(FailureReply(reply, "CopyFileError", "b/k", 2, log_),
              "{\"error\":10,\"message\":\"NoSuchKey\"}");
    EXPECT_EQ(FailureReply(reply, "CopyFileError", "b/k", 1, log_),
              "{\"error\":10,\"message\":\"文件不存在\"}");
    // Texts with quotes are escaped in the reply (the page must be able to parse it).
    reply.Code = "Odd\"Code\\";
    // Both the quote and the backslash gain a backslash, so the reply parses as JSON.
    EXPECT_EQ(FailureReply(reply, "x", "", 2, log_), "{\"error\":10,\"message\":\"Odd\\\"Code\\\\\"}");
    // No error document at all.
    EXPECT_EQ(FailureReply(CZymRet{}, "x", "y", 2, log_), "{\"error\":10,\"message\":\"\"}");
    const std::string text = LogText();
    EXPECT_NE(text.find("[CopyFileError][b/k][NoSuchKey,The specified key does not exist.]\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("[x][y][,]\r\n"), std::string::npos);
}
