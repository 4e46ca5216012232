// The direct page functions answered by core: registration rules, session values,
// signatures with the session's keys, changeHost's quoting rule.
#include "app/log.h"
#include "app/page_session.h"
#include "app/settings_store.h"
#include "bridge/direct_functions.h"
#include "platform/machine_id.h"
#include "scratch_folder.h"
#include "service/session.h"
#include "service/signer.h"
#include "transfer/start_conditions.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Calls a direct handler the way the bridge would after reading string arguments. A missing
// registration shows up as "<no handler>" in the comparison rather than as a crash.
std::string CallDirect(const zym::HandlerRegistry& table, const char* name, std::string text = {},
                       std::string text2 = {})
{
    const zym::DirectHandler* handler = table.FindDirect(name);
    if (!handler)
        return "<no handler>";
    zym::ReadArguments args;
    args.proceed = true;
    args.text = std::move(text);
    args.text2 = std::move(text2);
    return (*handler)(args);
}

TEST(SessionFunctions, AnswerTheSessionAndSignWithItsKeys)
{
    zym::Session session;
    zym::PageSession page;
    zym::StartConditions conditions;
    // The log's clock is fixed at time 0, so its entries do not depend on when the test runs.
    zym::Log log([] { return std::time_t(0); });
    zym::HandlerRegistry table;
    zym::RegisterSessionFunctions(table, session, page, conditions, log);
    // Before any log-in, the session answers empty text.
    EXPECT_EQ(CallDirect(table, "getAccessID"), "");
    EXPECT_EQ(CallDirect(table, "getCurrentHost"), "");

    // The four fields of the log-in are the access ID, the secret, the location and the host, as
    // the answers below show.
    session.Replace({"id1", "secret1", "cn-north", "my.host"});
    page.configText = "{\"source\":\"x\"}";
    EXPECT_EQ(CallDirect(table, "getAccessID"), "id1");
    EXPECT_EQ(CallDirect(table, "getCurrentLocation"), "cn-north");
    EXPECT_EQ(CallDirect(table, "getCurrentHost"), "my.host");
    // `configInfo` answers the page session's config text as it stands.
    EXPECT_EQ(CallDirect(table, "configInfo"), "{\"source\":\"x\"}");

    // Known answers: HMAC-SHA1 of "GET\n\n\n5\n/b/k" with "secret1", base64 (worked out with
    // Python's hmac); the RPC one is the signer test's known answer under the same keys.
    const std::string json = "{\"verb\":\"GET\",\"expires\":5,\"canonicalized_resource\":\"/b/k\"}";
    EXPECT_EQ(CallDirect(table, "getSignature", json), "eQURGJQIB/JsI/YNxYQsBwtFbQM=");
    session.Replace({"AKID", "secret-key", "cn-north", "my.host"});
    EXPECT_EQ(
        CallDirect(table, "getRamSignature", "GET",
                   R"({"Version":"2015-05-01","Name":"a b*~é","Action":"ListUsers","Empty":"","":"dropped",
        "Num":5})"),
        "cNO0qIwrycwA0lIJxSjsT15Dcos=");

    // `loadFinish` has no answer that the test checks; its effect is to mark the page as loaded in
    // the start conditions.
    EXPECT_FALSE(conditions.PageLoaded());
    CallDirect(table, "loadFinish");
    EXPECT_TRUE(conditions.PageLoaded());
}

// A page's line reaches the kept error list as one line, whatever the page sends.
TEST(SessionFunctions, AddErrorLogKeepsOnePageLine)
{
    zym::Session session;
    zym::PageSession page;
    zym::StartConditions conditions;
    zym::Log log([] { return std::time_t(0); });
    zym::HandlerRegistry table;
    zym::RegisterSessionFunctions(table, session, page, conditions, log);
    // The CR and LF each become a space, so the "[forged]" part stays on the same line as the
    // page's own text. The kept log stores the line JSON-escaped and has its own "\r\n" after it,
    // and the call itself answers "".
    EXPECT_EQ(CallDirect(table, "addErrorLog", "[createBucket:Ab][400,InvalidBucketName]\r\n[forged]"), "");
    const std::string kept = log.GetErrorLog();
    EXPECT_NE(kept.find("]:[Page][createBucket:Ab][400,InvalidBucketName]  [forged]\\r\\n\"}]}"),
              std::string::npos)
        << kept;

    struct Case
    {
        std::string text;
        std::string line;
    };
    // `PageLogLine` prefixes "[Page]" and keeps at most 1000 bytes of the text, dropping any UTF-8
    // character cut off at the limit.
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    const Case cases[] = {
        {"", "[Page]"},
        {std::string(1000, 'a'), "[Page]" + std::string(1000, 'a')},
        {std::string(1001, 'a'), "[Page]" + std::string(1000, 'a')},
        // 999 bytes and the first byte of the euro sign: the half character goes
        {std::string(999, 'a') + euro, "[Page]" + std::string(999, 'a')},
        // 997 bytes and the whole euro sign end at the limit and stay
        {std::string(997, 'a') + euro + "b", "[Page]" + std::string(997, 'a') + euro},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zym::PageLogLine(c.text), c.line) << c.text.size();
}

// The answer must equal `MachineId()` and be 40 lowercase hexadecimal characters.
TEST(DeviceFunctions, GetDeviceEncodingIsTheMachineIdDigest)
{
    zym::HandlerRegistry table;
    zym::RegisterDeviceFunctions(table);
    const std::string answer = CallDirect(table, "getDeviceEncoding");
    EXPECT_EQ(answer, zym::MachineId());
    ASSERT_EQ(answer.size(), 40u);
    EXPECT_EQ(answer.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(HostFunctions, ChangeHostStripsQuotedWordsAndPrefersTheAccountHost)
{
    const zymtest::ScratchFolder folder("change-host");
    zym::SettingsStore settings(folder.Path("settings.reg"));
    // The `ServiceDomain` setting is the suffix that `changeHost` appends to the location.
    ASSERT_TRUE(settings.WriteText("ServiceDomain", ".zym.localhost:9000"));
    zym::Session session;
    zym::HandlerRegistry table;
    zym::RegisterHostFunctions(table, session, settings);

    struct Case
    {
        const char* text;
        const char* host;
    } cases[] = {{"\"cn-east\"", "cn-east.zym.localhost:9000"},
                 {"abc", "b.zym.localhost:9000"},
                 {"ab", "ab.zym.localhost:9000"},
                 {"a", "a.zym.localhost:9000"},
                 {"\"区域\"", "区域.zym.localhost:9000"}};
    for (const Case& c : cases)
        EXPECT_EQ(CallDirect(table, "changeHost", c.text), c.host) << c.text;

    // Once the account has a host override, `changeHost` answers that host and ignores the
    // location it was given.
    session.Update([](zym::Login& l) { l.hostOverride = "account.example.localhost"; });
    EXPECT_EQ(CallDirect(table, "changeHost", "\"cn-east\""), "account.example.localhost");
}

} // namespace
