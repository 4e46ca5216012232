// Where saveFile puts each item, and how clashes with what exists are settled.
#include "ops/download_queueing.h"
#include "queue_test_support.h"

#include <deque>

using namespace zym;
using namespace zymtest;

namespace {

// Answers from a script and records what it was asked.
struct ScriptedQuestion : ClashQuestion
{
    std::deque<ClashAnswer> answers;
    struct Asked
    {
        std::string name;
        bool folder;
        bool several;
    };
    std::vector<Asked> asked;
    // Records every question. Answers are consumed front first, and a question with no scripted
    // answer fails the test and returns a default answer.
    ClashAnswer Ask(const std::string& name, bool folder, bool several) override
    {
        asked.push_back({name, folder, several});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question about " << name;
            return {};
        }
        ClashAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Stands in for the location-to-host lookup. An item with no location gets an empty host, as the
// whole-bucket item below shows.
std::string HostOf(const std::string& location)
{
    return location + ".zym.localhost";
}

std::string Argument(const std::string& folder, const std::string& itemsJson)
{
    return "{\"path\":\"" + folder + "\",\"list\":[" + itemsJson + "]}";
}

TEST(KeepBothName, NumberGoesBeforeTheLastDot)
{
    // The number goes before the last dot, so a.tar.gz becomes a.tar(2).gz. A name whose only dot
    // is the first character keeps the number at the end, as .profile shows.
    const std::pair<const char*, const char*> cases[] = {
        {"a.txt", "a(2).txt"},       {"readme", "readme(2)"}, {".profile", ".profile(2)"},
        {"a.tar.gz", "a.tar(2).gz"}, {"photos", "photos(2)"}, {"日本.語", "日本(2).語"}};
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(NumberedName(name, 2), expected) << name;
    }
}

TEST(SafeLocalPaths, NoKeyLeavesTheTargetFolder)
{
    // Every "." and ".." part, and every empty part, gets an underscore prefix. The path therefore
    // stays under /t, for example "/etc/passwd" becomes "/t/_/etc/passwd".
    const std::pair<const char*, const char*> cases[] = {{"a/b.jpg", "/t/a/b.jpg"},
                                                         {"../../x", "/t/_../_../x"},
                                                         {"a/../../x", "/t/a/_../_../x"},
                                                         {"/etc/passwd", "/t/_/etc/passwd"},
                                                         {"./x", "/t/_./x"},
                                                         {"a//b", "/t/a/_/b"},
                                                         {"..", "/t/_.."}};
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(LocalPathBelow("/t", key), expected) << key;
    }
}

TEST(ParseSaveFile, ReadsEveryArrayAndDropsEtagQuotes)
{
    // Items are read from every array in the object, "a" and "b" alike, while the number under
    // "other" is skipped. The etag loses its quotes, and 12.7 is truncated to 12. An empty key,
    // which means a whole bucket, and a key ending in "/" are both folders.
    auto request = ParseSaveFile("{\"path\":\"/out\",\"a\":[{\"bucket\":\"b1\",\"object\":\"x/"
                                 "y.txt\",\"location\":\"l1\",\"filesize\":12.7,"
                                 "\"etag\":\"\\\"abc\\\"\"}],\"other\":7,\"b\":[{\"bucket\":\"b2\","
                                 "\"object\":\"\"},{\"bucket\":\"b3\","
                                 "\"object\":\"f/\",\"filesize\":\"9\"}]}");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->folder, "/out");
    ASSERT_EQ(request->items.size(), 3u);
    EXPECT_EQ(request->items[0].etag, "abc");
    EXPECT_EQ(request->items[0].filesize, 12);
    EXPECT_FALSE(request->items[0].folder);
    EXPECT_TRUE(request->items[1].folder); // a whole bucket
    EXPECT_TRUE(request->items[2].folder);
    EXPECT_EQ(request->items[2].filesize, 0); // a size given as text is not read
    EXPECT_FALSE(ParseSaveFile("{not json"));
}

class Placement : public testing::Test
{
protected:
    // Parses the items with a folder in the scratch area and places them. The result is empty when
    // the user cancels.
    std::optional<std::vector<DownloadItem>> Place(const std::string& itemsJson)
    {
        auto request = ParseSaveFile(Argument(scratch.Path("out"), itemsJson));
        EXPECT_TRUE(request);
        return PlaceDownloads(*request, question, HostOf);
    }
    ScratchFolder scratch;
    ScriptedQuestion question;
};

TEST_F(Placement, NamesComeFromTheLastPartOfTheKeyOrTheBucket)
{
    // Each name is the last non-empty part of the key: "photos/2020/" gives "2020" and "../../x"
    // gives "x". An empty key uses the bucket name, and ".." alone becomes "_..". Nothing exists
    // in out yet, so no question is asked.
    auto items = Place("{\"bucket\":\"b\",\"object\":\"photos/2020/\",\"location\":\"l1\"},"
                       "{\"bucket\":\"b\",\"object\":\"photos/a.jpg\",\"location\":\"l2\"},"
                       "{\"bucket\":\"whole\",\"object\":\"\"},{\"bucket\":\"b\",\"object\":\"../../x\"},"
                       "{\"bucket\":\"b\",\"object\":\"..\"}");
    ASSERT_TRUE(items);
    const std::string out = scratch.Path("out");
    EXPECT_EQ((*items)[0].fullpath, out + "/2020");
    EXPECT_EQ((*items)[0].host, "l1.zym.localhost");
    EXPECT_EQ((*items)[1].fullpath, out + "/a.jpg");
    EXPECT_EQ((*items)[1].host, "l2.zym.localhost");
    EXPECT_EQ((*items)[2].fullpath, out + "/whole");
    EXPECT_EQ((*items)[2].host, "");
    EXPECT_EQ((*items)[3].fullpath, out + "/x");
    EXPECT_EQ((*items)[4].fullpath, out + "/_..");
    EXPECT_TRUE(question.asked.empty());
}

TEST_F(Placement, EachAnswerToAClash)
{
    scratch.Write("out/a.txt");
    scratch.Write("out/a(2).txt");
    scratch.Folder("out/readme");
    scratch.Write("out/.profile");
    struct Case
    {
        const char* object;
        ClashButton button;
        const char* expected; // relative to out/, or null when the call is cancelled
    } cases[] = {
        {"k/a.txt", ClashButton::Replace, "a.txt"},
        {"k/a.txt", ClashButton::KeepBoth, "a(3).txt"},
        {"k/readme/", ClashButton::KeepBoth, "readme(2)"},
        {"k/.profile", ClashButton::KeepBoth, ".profile(2)"},
        {"k/a.txt", ClashButton::Close, nullptr},
    };
    for (const auto& c : cases) {
        // Reset for each case, so the scripted answer and the recorded questions start empty.
        question = {};
        question.answers.push_back({c.button, false});
        auto items = Place(std::string("{\"bucket\":\"b\",\"object\":\"") + c.object + "\"}");
        ASSERT_EQ(question.asked.size(), 1u) << c.object;
        EXPECT_FALSE(question.asked[0].several); // one item: no "all" box
        EXPECT_EQ(question.asked[0].folder, std::string(c.object).back() == '/');
        if (c.expected == nullptr) {
            EXPECT_FALSE(items) << c.object;
        } else {
            ASSERT_TRUE(items) << c.object;
            EXPECT_EQ(items->front().fullpath, scratch.Path(std::string("out/") + c.expected));
        }
    }
}

TEST_F(Placement, CloseCancelsItemsBeforeItToo)
{
    scratch.Write("out/two.txt");
    question.answers.push_back({ClashButton::Close, false});
    // The clash is on the second item, but Close refuses the whole call, including one.txt, which
    // had no clash. With two items the question offers "several".
    EXPECT_FALSE(
        Place("{\"bucket\":\"b\",\"object\":\"one.txt\"},{\"bucket\":\"b\",\"object\":\"two.txt\"}"));
    ASSERT_EQ(question.asked.size(), 1u);
    EXPECT_TRUE(question.asked[0].several);
}

TEST_F(Placement, AnAnswerWithAllIsRememberedForTheCall)
{
    scratch.Write("out/one.txt");
    scratch.Write("out/two.txt");
    scratch.Write("out/three.txt");
    // KeepBoth with "all" set is applied to the two later clashes without asking again, so
    // three.txt becomes three(2).txt.
    question.answers.push_back({ClashButton::KeepBoth, true});
    auto items = Place("{\"bucket\":\"b\",\"object\":\"one.txt\"},{\"bucket\":\"b\",\"object\":\"two.txt\"},"
                       "{\"bucket\":\"b\",\"object\":\"three.txt\"}");
    ASSERT_TRUE(items);
    EXPECT_EQ(question.asked.size(), 1u);
    EXPECT_EQ((*items)[2].fullpath, scratch.Path("out/three(2).txt"));
}

TEST_F(Placement, WithoutAllEveryClashAsksAgain)
{
    scratch.Write("out/one.txt");
    scratch.Write("out/two.txt");
    question.answers.push_back({ClashButton::Replace, false});
    question.answers.push_back({ClashButton::KeepBoth, false});
    auto items = Place("{\"bucket\":\"b\",\"object\":\"one.txt\"},{\"bucket\":\"b\",\"object\":\"two.txt\"}");
    ASSERT_TRUE(items);
    EXPECT_EQ(question.asked.size(), 2u);
    EXPECT_EQ((*items)[0].fullpath, scratch.Path("out/one.txt"));
    EXPECT_EQ((*items)[1].fullpath, scratch.Path("out/two(2).txt"));
}

TEST_F(Placement, TwoItemsWithOneNameClashWithEachOther)
{
    question.answers.push_back({ClashButton::KeepBoth, false});
    // Nothing exists on disk. The second item's name still clashes with the path already given to
    // the first item, even though the two come from different buckets.
    auto items = Place("{\"bucket\":\"b1\",\"object\":\"x.txt\"},{\"bucket\":\"b2\",\"object\":\"d/x.txt\"}");
    ASSERT_TRUE(items);
    EXPECT_EQ((*items)[0].fullpath, scratch.Path("out/x.txt"));
    EXPECT_EQ((*items)[1].fullpath, scratch.Path("out/x(2).txt"));
}

} // namespace

namespace zym {
namespace {

// saveFile's "filesize": a number of bytes from 0 to 2^53; anything else refuses the call.
TEST(SaveFileSizes, OnlyWholeByteCountsAreTaken)
{
    // 2^53 itself is accepted, while the next even number above it, 2^53 + 2, is refused, as are
    // 1e300 and -1. 1.5 is truncated to 1. A size given as text, null or an array sets badSize,
    // and the request is still returned.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"12345", 12345},
        {"9007199254740992", 9007199254740992},
        {"-1", std::nullopt},
        {"1.5", 1},
        {"1e300", std::nullopt},
        {"9007199254740994", std::nullopt},
        {"\"12\"", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json);
        const std::string argument =
            std::string(R"({"path":"/t","list":[{"bucket":"b","object":"o","filesize":)") + json + "}]}";
        const std::optional<SaveFileRequest> request = ParseSaveFile(argument);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->badSize, !expected.has_value());
        if (expected) {
            EXPECT_EQ(request->items.at(0).filesize, *expected);
        }
    }
    const std::optional<SaveFileRequest> none =
        ParseSaveFile(R"({"path":"/t","list":[{"bucket":"b","object":"o"}]})");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->badSize) << "a missing size is an empty object's";
}

} // namespace
} // namespace zym
