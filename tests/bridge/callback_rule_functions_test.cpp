// setCallFunctionInfo / getCallFunctionInfo against a real transfer queue file.
#include "app/language_document.h"
#include "app/log.h"
#include "bridge/callback_rule_functions.h"
#include "scratch_folder.h"
#include "store/trans_database.h"
#include "test_paths.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace zym {
namespace {

// Runs the rule functions against a queue database file in a scratch "work" folder.
class CallbackRuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = scratch_.Root() / "work";
        ASSERT_TRUE(db_.Open((folder_ / "transdb.db").string(), true));
    }

    // The first callback hands the functions the given database pointer, which may be null to
    // stand for no open queue. Every rule pushed to the engine is appended to `engineList_`, so
    // the tests can see what reached it.
    CallbackRuleFunctions Functions(CTransDatabase* db)
    {
        return CallbackRuleFunctions([db] { return db; },
                                     [this](const CallbackRule& rule) { engineList_.push_back(rule); },
                                     language_, log_);
    }

    zymtest::ScratchFolder scratch_{"rules"};

    std::filesystem::path folder_;
    CTransDatabase db_;
    LanguageDocument language_;
    Log log_;
    std::vector<CallbackRule> engineList_;
};

TEST_F(CallbackRuleTest, StoredRuleIsReadBackFormattedAfterReopening)
{
    // In JSON the regular member reads "\\.jpg$"; the engine's copy of the rule takes its host
    // from the "url" member.
    Functions(&db_).SetCallFunctionInfo("{\"bucket\":\"photos\",\"regular\":\"\\\\.jpg$\",\"url\":\"http://"
                                        "cb.example/x\",\"status\":1,\"num\":3}");
    ASSERT_EQ(engineList_.size(), 1u);
    EXPECT_EQ(engineList_[0].host, "http://cb.example/x");
    EXPECT_EQ(engineList_[0].num, 3);

    // A new run: the same file opened again.
    CTransDatabase again;
    // Opening the same file a second time shows that the rule was stored, not only handed to the
    // engine.
    ASSERT_TRUE(again.Open(db_.Path(), true));
    // The stored rule comes back with newline and tab indentation, its members in the order
    // bucket, regular, url, status, num, and the backslash escaped again.
    EXPECT_EQ(
        Functions(&again).GetCallFunctionInfo("{\"bucket\":\"photos\"}"),
        "{\n\t\"bucket\":\t\"photos\",\n\t\"regular\":\t\"\\\\.jpg$\",\n\t\"url\":\t\"http://cb.example/x\","
        "\n\t\"status\":\t1,\n\t\"num\":\t3\n}");
}

TEST_F(CallbackRuleTest, MissingMembersAreEmptyAndALaterRuleReplacesTheBucketsRule)
{
    auto functions = Functions(&db_);
    functions.SetCallFunctionInfo("{\"bucket\":\"b\",\"regular\":\"a\",\"status\":2}");
    // The second rule for bucket "b" replaces the first as a whole, so regular and status fall
    // back to "" and 0 instead of keeping "a" and 2.
    functions.SetCallFunctionInfo("{\"bucket\":\"b\",\"url\":\"http://h/\"}");
    EXPECT_EQ(functions.GetCallFunctionInfo("{\"bucket\":\"b\"}"),
              "{\n\t\"bucket\":\t\"b\",\n\t\"regular\":\t\"\",\n\t\"url\":\t\"http://h/\",\n\t\"status\":\t0,"
              "\n\t\"num\":\t0\n}");
}

TEST_F(CallbackRuleTest, NoRuleAndNotJson)
{
    auto functions = Functions(&db_);
    // Text that is not JSON reaches neither the engine nor the database, and a bucket without a
    // rule reads back as "{}".
    functions.SetCallFunctionInfo("not json");
    EXPECT_TRUE(engineList_.empty());
    EXPECT_TRUE(db_.LoadRules().empty());
    EXPECT_EQ(functions.GetCallFunctionInfo("{\"bucket\":\"none\"}"), "{}");
}

// Before a log-in the reader says that no queue is open (the QueueClosed text, code 3 as addFile
// answers then), not that the function is missing from this version.
TEST_F(CallbackRuleTest, WithoutAQueueNothingIsStoredAndTheReaderSaysNoQueueIsOpen)
{
    // The real English language file is loaded so that the QueueClosed text is available for the
    // answer.
    ASSERT_TRUE(language_.Load(zymtest::SourceDir() + "/language/default-en.xml"));
    auto functions = Functions(nullptr);
    functions.SetCallFunctionInfo("{\"bucket\":\"b\"}");
    EXPECT_TRUE(engineList_.empty());
    EXPECT_EQ(functions.GetCallFunctionInfo("{\"bucket\":\"b\"}"),
              "{\"error\":3,\"message\":\"Log in first: no transfer queue is open\"}");
    // The missing queue is also written to the error log.
    EXPECT_NE(log_.GetErrorLog().find("no transfer queue is open"), std::string::npos);
}

} // namespace
} // namespace zym
