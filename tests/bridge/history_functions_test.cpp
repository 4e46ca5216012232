// getHistory and clearHistory: before a log-in has opened a queue the reader answers as the
// queueing functions do then (QueueClosed), never the error of a function without a handler;
// on an open queue it answers the history's page and clearHistory empties it.
#include "app/language_document.h"
#include "bridge/handler_registry.h"
#include "bridge/history_functions.h"
#include "bridge/queueing_functions.h"
#include "bridge/unbuilt_functions.h"
#include "scratch_folder.h"
#include "store/trans_database.h"
#include "test_paths.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace zym;

// Fixture that loads the English language file from the source tree, so the QueueClosed text
// compared below is the one the program ships.
class HistoryFunctionsTest : public zymtest::ScratchTest
{
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        ASSERT_TRUE(language_.Load(zymtest::SourceDir() + "/language/default-en.xml"));
    }

    // Builds a fresh registry for every call with the given queue accessor, finds the named direct
    // handler and calls it with proceed set and the argument text. If the handler is missing it
    // returns an empty string, and the EXPECT_NE has already recorded the failure.
    std::string Call(std::function<CTransDatabase*()> queue, const char* name, const std::string& text)
    {
        HandlerRegistry registry;
        RegisterHistoryFunctions(registry, std::move(queue), language_);
        const DirectHandler* handler = registry.FindDirect(name);
        EXPECT_NE(handler, nullptr) << name;
        ReadArguments args;
        args.proceed = true;
        args.text = text;
        return handler ? (*handler)(args) : std::string();
    }

    LanguageDocument language_;
};

TEST_F(HistoryFunctionsTest, BeforeALoginTheReaderSaysNoQueueIsOpen)
{
    // The assert makes sure the language file really supplied the text. Without it, two empty
    // replies could compare equal and hide a failure.
    const std::string closed = QueueClosedReply(language_.String("prompt", "QueueClosed"));
    ASSERT_NE(closed.find("Log in first"), std::string::npos) << closed;
    struct Case
    {
        const char* name;
        std::function<CTransDatabase*()> queue;
    } cases[] = {{"no queue function", nullptr}, {"no queue open yet", [] {
                                                      return nullptr;
                                                  }}};
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.queue, "getHistory", "{\"start\":0,\"count\":10}"), closed) << c.name;
        // Even with an argument that names no page, the answer is the closed-queue reply, not the
        // 501 of an unbuilt function.
        EXPECT_NE(Call(c.queue, "getHistory", "{}"), UnbuiltReply(language_)) << c.name;
        // On a closed queue clearHistory answers an empty string, the same as it does on an open
        // queue.
        EXPECT_EQ(Call(c.queue, "clearHistory", ""), "") << c.name;
    }
}

TEST_F(HistoryFunctionsTest, OnAnOpenQueueTheReaderPagesTheHistoryAndClearEmptiesIt)
{
    CTransDatabase queue;
    ASSERT_TRUE(queue.Open(Path("transdb.db"), true));
    ASSERT_TRUE(queue.History().IsOpen());
    HistoryEntry entry;
    entry.bucket = "b";
    entry.object = "a.txt";
    entry.fullpath = "/d/a.txt";
    entry.filesize = 4;
    entry.endtime = 1700000000;
    ASSERT_TRUE(queue.History().Add(entry));
    const auto open = [&queue] {
        return &queue;
    };
    // The expected answer pairs the total of one entry with the page that List gives for start 0
    // and count 10.
    EXPECT_EQ(Call(open, "getHistory", "{\"start\":0,\"count\":10}"),
              HistoryAnswer(1, queue.History().List(0, 10)));
    EXPECT_EQ(Call(open, "clearHistory", ""), "");
    // After clearing, the answer is a total of 0 with an empty page.
    EXPECT_EQ(Call(open, "getHistory", "{}"), HistoryAnswer(0, {}));
}

} // namespace
