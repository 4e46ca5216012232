// setServerLocation as the account functions answer it: the host reaches the session every
// request signs with (the transfers' too, through the engine's login), and the saved log-in
// keeps it; an argument that is not JSON changes nothing and answers error 1.
#include "app/language_document.h"
#include "app/settings_store.h"
#include "bridge/account_functions.h"
#include "bridge/handler_registry.h"
#include "ops/login_targets.h"
#include "platform/task_pool.h"
#include "scratch_folder.h"
#include "store/user_database.h"
#include "transfer/account_login.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace zym;

// A reply target that records every delivered text in order; `answers` is mutable because
// `Deliver` is const.
struct Collect : ReplyTarget
{
    void Deliver(const std::string& text) const override { answers.push_back(text); }
    mutable std::vector<std::string> answers;
};

// Each test starts from a saved account whose host is "old.example", so a test can see whether the
// saved log-in changed.
struct SetServerLocationTest : ::testing::Test
{
    void SetUp() override
    {
        folder = scratch_.Root();
        // The language file supplies only the JsonError text, and the not-JSON test expects that
        // exact text in its error answer.
        std::ofstream(folder / "en.xml") << "<dialog><prompt><string JsonError=\"The request is not in the "
                                            "expected format\"/></prompt></dialog>";
        ASSERT_TRUE(language.Load((folder / "en.xml").string()));
        ASSERT_TRUE(userDatabase.Open((folder / "zymuser.db").string()));
        ASSERT_TRUE(userDatabase.InitUserDatabase());
        ASSERT_TRUE(userDatabase.SaveAccount({"id", "secret", "cn-east", "old.example", "digest"}));
    }

    // Runs the asynchronous handler registered as "setServerLocation" and returns what it
    // delivered. The handler is dereferenced without a check, so `RegisterAccountFunctions` must
    // be called first, and the tests expect the answer to be present when the call returns.
    std::vector<std::string> Call(const std::string& argument)
    {
        auto target = std::make_shared<Collect>();
        PageCall call;
        call.args.text = argument;
        call.reply = target;
        (*registry.FindAsync("setServerLocation"))(call);
        return target->answers;
    }

    zymtest::ScratchFolder scratch_{"account-functions"};

    fs::path folder;
    LanguageDocument language;
    CUserDatabase userDatabase{"machine"};
    Session session;
    StartConditions conditions;
    // `logins` holds the session and conditions declared above it, so this member order keeps them
    // constructed before `logins` is.
    LoginTargets logins{session, conditions};
    CTaskPool pool;
    HandlerRegistry registry;
};

TEST_F(SetServerLocationTest, HostReachesTheEnginesSessionAndTheSavedLogIn)
{
    // The engine, settings file and data folder feed a `TransferLogin`, which is set on
    // `logins.transferLogin` before registration so the handler can reach the transfers' login.
    CTransferEngine engine(conditions, TaskServices{}, nullptr);
    SettingsStore settings((folder / "settings.reg").string());
    TransferLogin transfers(engine, session, settings, (folder / "data").string());
    logins.transferLogin = &transfers;
    RegisterAccountFunctions(registry, logins, pool, userDatabase, language);

    EXPECT_EQ(Call(R"({"location":"own.example:8080"})"),
              std::vector<std::string>{R"({"error":0,"message":""})"});
    EXPECT_EQ(session.Current()->hostOverride, "own.example:8080");
    // The transfers sign with the session: a row queued for another host goes to this one.
    TransferRow row;
    row.host = "cn-east.zym.example";
    // A row queued for "cn-east.zym.example" comes back from the session's service call addressed
    // to the overriding host.
    EXPECT_EQ(SessionServiceCall(session)(row).host, "own.example:8080");
    AccountRecord saved;
    ASSERT_TRUE(userDatabase.LoadAccount(saved));
    EXPECT_EQ(saved.host, "own.example:8080");
}

TEST_F(SetServerLocationTest, AnArgumentThatIsNotJsonChangesNothing)
{
    // No transfer login is set here, and the failing argument must leave both the session and the
    // saved account untouched.
    RegisterAccountFunctions(registry, logins, pool, userDatabase, language);
    EXPECT_EQ(Call("not json"), std::vector<std::string>{
                                    R"({"error":1,"message":"The request is not in the expected format"})"});
    EXPECT_EQ(session.Current()->hostOverride, "");
    AccountRecord saved;
    ASSERT_TRUE(userDatabase.LoadAccount(saved));
    EXPECT_EQ(saved.host, "old.example");
}

} // namespace
