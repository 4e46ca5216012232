// The handler registry: which handler kind a function takes, that every catalogue row has a
// way to be answered, and the error a function without a handler would give.
#include "app/app_folders.h"
#include "app/language_document.h"
#include "app/log.h"
#include "app/page_session.h"
#include "app/settings_store.h"
#include "bridge/account_functions.h"
#include "bridge/callback_rule_functions.h"
#include "bridge/credential_functions.h"
#include "bridge/direct_functions.h"
#include "bridge/handler_registry.h"
#include "bridge/history_functions.h"
#include "bridge/program_engine.h"
#include "bridge/queueing_functions.h"
#include "bridge/settings_functions.h"
#include "bridge/unbuilt_functions.h"
#include "ops/download_queueing.h"
#include "ops/login_targets.h"
#include "platform/task_pool.h"
#include "scratch_folder.h"
#include "store/user_database.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace zym;

// Fixture for the catalogue tests. It writes a language file with a single prompt string,
// NotBuilt, into a scratch work folder and loads it, so the unbuilt reply's message is known to be
// "Not in this version".
struct CatalogueAnswersTest : ::testing::Test
{
    void SetUp() override
    {
        // The language file below and the settings file and log created by the tests all go under
        // this work folder in the scratch root.
        folder = scratch_.Root() / "work";
        fs::create_directories(folder / "language");
        std::ofstream(folder / "language" / "default-en.xml")
            << "<dialog><prompt><string NotBuilt=\"Not in this version\"/></prompt></dialog>";
        // ASSERT stops the test here if loading fails. The expected 501 reply embeds the NotBuilt
        // text, so any check after a failed load would compare against an empty message.
        ASSERT_TRUE(language.Load((folder / "language" / "default-en.xml").string()));
    }

    zymtest::ScratchFolder scratch_{"registry"};

    fs::path folder;
    LanguageDocument language;
};

// Reply target that keeps every delivered text in arrival order, so a case can check how many
// callback answers came and what each said. The vector is mutable because ReplyTarget declares
// Deliver as const.
struct Collect : ReplyTarget
{
    void Deliver(const std::string& text) const override { answers.push_back(text); }
    mutable std::vector<std::string> answers;
};

// Only a Direct-route name is expected to accept AddDirect, and only Message, Task or Reporter
// names to accept AddAsync. Unknown names and names differing only in case should be refused by
// both.
TEST(HandlerRegistry, TakesTheHandlerKindOfTheFunctionsRoute)
{
    HandlerRegistry registry;
    // Stub handlers: their bodies never run, only whether the registry accepts them matters.
    const DirectHandler direct = [](const ReadArguments&) {
        return std::string("x");
    };
    const AsyncHandler async = [](PageCall&) {
    };
    struct Case
    {
        const char* name;
        bool direct;
        bool async;
    } cases[] = {
        {"getAccessID", true, false},                                    // Route::Direct
        {"loginByKey", false, true},                                     // Route::Message
        {"startUpload", false, true},                                    // Route::Task
        {"changeUpload", false, true},                                   // Route::Reporter
        {"noSuchFunction", false, false}, {"getAccessId", false, false}, // names are case-sensitive
    };
    // Both adds are tried for every name on the same registry, so Has must be true exactly when
    // one of them was accepted. For example, "loginByKey" refuses AddDirect, takes AddAsync, and
    // Has then reports true.
    for (const Case& c : cases) {
        EXPECT_EQ(registry.AddDirect(c.name, direct), c.direct) << c.name;
        EXPECT_EQ(registry.AddAsync(c.name, async), c.async) << c.name;
        EXPECT_EQ(registry.Has(c.name), c.direct || c.async) << c.name;
    }
    // Four names took a handler, one per route, and no refused add may leave an entry behind.
    EXPECT_EQ(registry.Size(), 4u);
    EXPECT_FALSE(registry.AddDirect("getUIPath", nullptr)); // an empty handler is no handler
}

// Every catalogue row is registered by core or by the shell, never by both.
TEST_F(CatalogueAnswersTest, EveryCatalogueRowHasExactlyOneWayToBeAnswered)
{
    // The registrations are built from the same collaborators the program uses. Only which names
    // end up in the registry is checked, so no handler is called.
    AppFolders folders;
    Session session;
    StartConditions conditions;
    LoginTargets logins{session, conditions};
    PageSession page;
    CTaskPool pool;
    const std::atomic<bool> shuttingDown{false};
    // A log whose clock always returns time 0; it is never opened in this test.
    Log log([] { return std::time_t(0); });
    SettingsStore settings((folder / "settings.reg").string());
    SettingsFunctions settingsFunctions(settings, language, folders, page);
    CUserDatabase userDatabase("machine");
    HandlerRegistry registry;
    RegisterSessionFunctions(registry, session, page, conditions, log);
    RegisterSettingsFunctions(registry, settingsFunctions);
    RegisterHostFunctions(registry, session, settings);
    RegisterDeviceFunctions(registry);
    RegisterAccountFunctions(registry, logins, pool, userDatabase, language);
    CallbackRuleFunctions rules(nullptr, nullptr, language, log);
    RegisterCallbackRuleFunctions(registry, rules);
    RegisterHistoryFunctions(registry, nullptr, language);
    RegisterCredentialFunctions(registry, logins, userDatabase, language, log);
    StopLoadFlags stopLoad;
    RegisterQueueingFunctions(registry, stopLoad);
    // The engine is constructed with a translator that returns an empty string and is never
    // started; only its RegisterFunctions is used.
    ProgramEngine transfers(logins, folders.dataFolder, page, shuttingDown, pool, log, settings,
                            [](std::string_view) { return std::string(); });
    transfers.RegisterFunctions(registry);
    // Registered by the shell's window, desktop, key-file, page-operation and queueing modules,
    // which need Qt (native dialogs, the clipboard, the launchpad's script).
    const std::set<std::string_view> shell = {"showWnd",           "showAuthorizationDlg",
                                              "closeWnd",          "showLaunchpad",
                                              "setClipboardData",  "getClipboardData",
                                              "getDragFiles",      "selectFileDlg",
                                              "saveFileDlg",       "openUrl",
                                              "openLogFolder",     "addFile",
                                              "saveFile",          "copyObject",
                                              "deleteObject",      "deleteBucket",
                                              "saveAuthorization", "loginByFile",
                                              "getSaveFolder",     "setSaveFolder",
                                              "openDownload",      "notify",
                                              "showProgress",      "logOff",
                                              "syncFolder",        "getTheme",
                                              "setTheme"};
    // Each catalogue row scores one for a core registration and one for an entry in the shell
    // list. A score of 0 means nothing would answer the page; a score of 2 means core and shell
    // both claim it. Only 1 passes.
    for (const BridgeFunction& f : Catalogue()) {
        const int ways = int(registry.Has(f.name)) + int(shell.count(f.name));
        EXPECT_EQ(ways, 1) << f.name;
    }
}

TEST_F(CatalogueAnswersTest, AFunctionWithoutAHandlerAnswersTheErrorAtOnceAndLogsIt)
{
    Log log([] { return std::time_t(0); });
    // The log is opened on a file so that the "[not built]" lines written by AnswerUnbuilt can be
    // read back and counted afterwards.
    ASSERT_TRUE(log.OpenLog((folder / "log").string()));
    const std::string reply = R"({"error":501,"message":"Not in this version"})";
    EXPECT_EQ(UnbuiltReply(language), reply);

    struct Case
    {
        const char* name;
        bool callback;
        std::optional<std::string> value; // what the page's call returns
        std::size_t answers;              // callback calls
    } cases[] = {
        {"getUpload", false, reply, 0},     // direct: the reply is the value
        {"addFile", true, std::nullopt, 1}, // message route: through the callback
        {"startUpload", true, std::nullopt, 1},
        {"addFile", false, std::nullopt, 0}, // no callback: nothing to call, still logged
    };
    // Each case gets a fresh Collect. A case without a callback passes an empty ReplyTargetPtr
    // instead, so AnswerUnbuilt has no target to deliver to and must still return and log.
    for (const Case& c : cases) {
        auto target = std::make_shared<Collect>();
        // FindFunction's result is dereferenced without a check, so each case name must be a
        // catalogue row.
        const auto value =
            AnswerUnbuilt(*FindFunction(c.name), c.callback ? target : ReplyTargetPtr(), language, log);
        EXPECT_EQ(value, c.value) << c.name;
        ASSERT_EQ(target->answers.size(), c.answers) << c.name;
        if (c.answers) {
            EXPECT_EQ(target->answers[0], reply);
        }
    }
    log.CloseLog();
    // An empty FilePath opens nothing, leaving the text empty. The count below is then 0 and the
    // check fails instead of the read crashing.
    std::ifstream file(log.FilePath().empty() ? std::string() : log.FilePath());
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Counts occurrences of "[not built]" by searching again from one past each hit. Every case
    // logs one line, including the one with no callback, so four cases must give four.
    std::size_t lines = 0;
    for (std::size_t at = text.find("[not built]"); at != std::string::npos;
         at = text.find("[not built]", at + 1))
        ++lines;
    EXPECT_EQ(lines, std::size(cases));
    // The line for a direct function carries the bridge prefix and the function name before the
    // marker.
    EXPECT_NE(text.find("[bridge][getUpload][not built]"), std::string::npos);
}

} // namespace
