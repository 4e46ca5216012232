// stopLoadDownload's flags, and its registration; addFile before a login has opened the queue.
#include "app/language_document.h"
#include "app/log.h"
#include "bridge/handler_registry.h"
#include "bridge/queueing_functions.h"
#include "platform/task_pool.h"
#include "store/trans_database.h"
#include "test_paths.h"
#include "transfer/adding_bracket.h"

#include <gtest/gtest.h>
#include <mutex>
#include <vector>

TEST(StopLoadDownload, AllOnlyWhenNonZero)
{
    struct Case
    {
        const char* argument;
        bool all;
    } cases[] = {{"{\"all\":1}", true},      {"{\"all\":0}", false}, {"{}", false},
                 {"{\"all\":\"1\"}", false}, {"not json", false},    {"{\"all\":-3}", true}};
    for (const auto& c : cases) {
        zym::StopLoadFlags flags;
        zym::RequestStopLoad(flags, c.argument);
        EXPECT_TRUE(flags.requested) << c.argument;
        EXPECT_EQ(flags.all.load(), c.all) << c.argument;
    }
    zym::HandlerRegistry registry;
    zym::StopLoadFlags flags;
    zym::RegisterQueueingFunctions(registry, flags);
    const zym::DirectHandler* handler = registry.FindDirect("stopLoadDownload");
    ASSERT_NE(handler, nullptr);
    zym::ReadArguments args;
    args.proceed = true;
    args.text = "{\"all\":1}";
    EXPECT_EQ((*handler)(args), "");
    EXPECT_TRUE(flags.requested && flags.all);
}

namespace {

struct CountingBracket : zym::AddingBracket
{
    int uses = 0;
    void BeginAdding() override { ++uses; }
    void EndAdding() override {}
};

struct Answers : zym::ReplyTarget
{
    mutable std::mutex lock;
    mutable std::vector<std::string> texts;
    void Deliver(const std::string& text) const override
    {
        std::lock_guard hold(lock);
        texts.push_back(text);
    }
};

} // namespace

// Before a login has opened the account's queue (no test of the queue, or one that says no),
// addFile answers the QueueClosed text in the current language and touches no bracket and no
// queue; an open queue is left to the handler. The code is 3 (a queueing that stores nothing),
// never 1, which names an argument that is not JSON.
TEST(AddFile, ClosedQueueAnswersBeforeAnything)
{
    zym::LanguageDocument language;
    ASSERT_TRUE(language.Load(zymtest::SourceDir() + "/language/default-en.xml"));
    zym::Log log;
    const zym::OpsServices services{[](const std::string&) { return zym::ServiceCall{}; }, language,
                                    [] { return 2; }, log};
    const std::string closed = "{\"error\":3,\"message\":\"Log in first: no transfer queue is open\"}";

    struct Case
    {
        const char* name;
        std::function<bool()> queueOpen;
        bool answered;
    } cases[] = {{"no test of the queue", nullptr, true},
                 {"queue not open", [] { return false; }, true},
                 {"queue open", [] { return true; }, false}};
    for (const auto& c : cases) {
        zym::CTransDatabase queue; // never opened: a closed queue must not reach it
        CountingBracket adding;
        zym::StopLoadFlags stopLoad;
        const zym::QueueingParts parts{queue, c.queueOpen, adding, stopLoad, nullptr};
        auto answers = std::make_shared<Answers>();
        zym::PageCall call;
        call.args.proceed = true;
        call.args.text = "{\"location\":\"l1\",\"bucket\":\"b\",\"files\":[\"/tmp/x\"]}";
        call.reply = answers;
        EXPECT_EQ(zym::AnswerClosedQueue(parts, services, call), c.answered) << c.name;
        EXPECT_EQ(answers->texts, c.answered ? std::vector<std::string>{closed} : std::vector<std::string>{})
            << c.name;
    }

    // Through the registered handler: the answer comes at once, and no task reaches the pool
    // (a pool that is not running refuses every task, so a posted one would be dropped unseen;
    // the bracket shows that no queueing began).
    zym::CTransDatabase queue;
    CountingBracket adding;
    zym::StopLoadFlags stopLoad;
    auto parts = std::make_shared<zym::QueueingParts>(
        zym::QueueingParts{queue, [] { return false; }, adding, stopLoad, nullptr});
    zym::HandlerRegistry registry;
    zym::CTaskPool pool;
    zym::RegisterAddFile(registry, parts, services, pool);
    const zym::AsyncHandler* handler = registry.FindAsync("addFile");
    ASSERT_NE(handler, nullptr);
    auto answers = std::make_shared<Answers>();
    zym::PageCall call;
    call.args.proceed = true;
    call.args.text = "{}";
    call.reply = answers;
    (*handler)(call);
    EXPECT_EQ(answers->texts, std::vector<std::string>{closed});
    EXPECT_EQ(adding.uses, 0);
}
