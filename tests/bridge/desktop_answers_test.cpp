// Answer texts and argument rules of the desktop functions.
#include "bridge/desktop_answers.h"

#include <gtest/gtest.h>

namespace zym {
namespace {

// An empty list still yields a "list" member. Each path has "/" written as "\/" and quotes and
// backslashes escaped, and the order of the input is kept.
TEST(DesktopAnswers, FileListEscapesEachPathInOrder)
{
    EXPECT_EQ(FileListAnswer({}), "{\"list\":[]}");
    EXPECT_EQ(FileListAnswer({"/home/a b/x.txt", "/tmp/q\"uote", "/tmp/back\\slash"}),
              "{\"list\":[{\"path\":\"\\/home\\/a b\\/x.txt\"},{\"path\":\"\\/tmp\\/q\\\"uote\"},"
              "{\"path\":\"\\/tmp\\/back\\\\slash\"}]}");
}

// Even an empty choice answers with a "path" member.
TEST(DesktopAnswers, FolderAnswerIncludingNothingChosen)
{
    EXPECT_EQ(FolderAnswer(""), "{\"path\":\"\"}");
    EXPECT_EQ(FolderAnswer("/srv/dl/"), "{\"path\":\"\\/srv\\/dl\\/\"}");
}

// The first and last characters are dropped only when the text is longer than two: "xyz" gives
// "y", while "ab" is unchanged.
TEST(DesktopAnswers, ClipboardTextLosesOuterCharactersOnlyWhenLongerThanTwo)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"\"abc\"", "abc"},
        {"ab", "ab"},
        {"a", "a"},
        {"", ""},
        {"\"é\"", "é"},
        {"xyz", "y"},
        // Characters outside the basic plane count as the page counts them: two units each.
        {"\"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripOuterCharacters(c.in), c.out) << c.in;
}

// Only http, https (in any letter case) and mailto are opened. Each needs something after the
// scheme, and http also needs the "//", which is why "http:relative" is refused; text before the
// scheme is refused as well.
TEST(DesktopAnswers, OnlyWebAndMailAddressesAreOpened)
{
    const struct
    {
        const char* address;
        bool open;
    } cases[] = {
        {"http://example.com/", true},
        {"HTTPS://example.com/a?b=c", true},
        {"mailto:someone@example.com", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"smb://server/share", false},
        {"http:", false},
        {"http:relative", false},
        {"mailto:", false},
        {"", false},
        {"xdg-open http://x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOpenableAddress(c.address), c.open) << c.address;
}

// JSON without a "url" member answers "", while text that is not JSON answers no value at all.
TEST(DesktopAnswers, OpenUrlReadsTheUrlMember)
{
    EXPECT_EQ(OpenUrlArgument("{\"url\":\"http://a/\"}"), "http://a/");
    EXPECT_EQ(OpenUrlArgument("{\"urls\":\"http://a/\"}"), "");
    EXPECT_EQ(OpenUrlArgument("http://a/"), std::nullopt);
}

// `FolderWithSlash` adds a slash only when one is missing. `FolderOfPath` drops the last part,
// ignoring a trailing slash, so "/etc" becomes "/"; a path without a slash comes back unchanged.
TEST(DesktopAnswers, FolderRules)
{
    EXPECT_EQ(FolderWithSlash("/srv/dl"), "/srv/dl/");
    EXPECT_EQ(FolderWithSlash("/srv/dl/"), "/srv/dl/");
    EXPECT_EQ(FolderWithSlash("/"), "/");
    EXPECT_EQ(FolderOfPath("/home/u/pics/a.png"), "/home/u/pics");
    EXPECT_EQ(FolderOfPath("/home/u/pics/"), "/home/u");
    EXPECT_EQ(FolderOfPath("/etc"), "/");
    EXPECT_EQ(FolderOfPath("relative"), "relative");
}

// A plain path is absolute and names something below "/" without a trailing slash. It has no "."
// or ".." parts, no empty parts and no control characters such as newline or DEL, while spaces and
// non-ASCII letters are allowed.
TEST(DesktopAnswers, OnlyPlainAbsolutePathsAreOpenedAsDownloads)
{
    const struct
    {
        const char* path;
        bool plain;
    } cases[] = {
        {"/home/u/Downloads/a.txt", true},
        {"/home/u/Downloads/name with spaces & ü.pdf", true},
        {"/a", true},
        {"relative/a.txt", false},
        {"", false},
        {"/", false},
        {"/home/u/Downloads/", false},
        {"/home/u/../../etc/passwd", false},
        {"/home/u/./a.txt", false},
        {"/home//u/a.txt", false},
        {"/home/u/a\n.txt", false},
        {"/home/u/a\x7f.txt", false},
        {"file:///home/u/a.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainLocalPath(c.path), c.plain) << c.path;
}

// A "folder" of 1 sets the flag and a missing "folder" clears it. An empty path, a missing "path"
// member and text that is not JSON all answer no value.
TEST(DesktopAnswers, OpenDownloadReadsThePathAndTheFolderFlag)
{
    const auto file = OpenDownloadArgument("{\"path\":\"/d/a.txt\"}");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->path, "/d/a.txt");
    EXPECT_FALSE(file->folder);
    const auto folder = OpenDownloadArgument("{\"path\":\"/d/a.txt\",\"folder\":1}");
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->folder);
    EXPECT_EQ(OpenDownloadArgument("{\"path\":\"\"}"), std::nullopt);
    EXPECT_EQ(OpenDownloadArgument("{\"url\":\"/d/a.txt\"}"), std::nullopt);
    EXPECT_EQ(OpenDownloadArgument("/d/a.txt"), std::nullopt);
}

// The saved folder gains a trailing slash and JSON escaping, and the ask flag is written as 0 or
// 1. Only an "ask" of exactly 0 or 1 is read; anything else answers no value.
TEST(DesktopAnswers, SaveFolderAnswerAndAskArgument)
{
    EXPECT_EQ(SaveFolderAnswer("/home/u/Downloads", false),
              "{\"path\":\"\\/home\\/u\\/Downloads\\/\",\"ask\":0}");
    EXPECT_EQ(SaveFolderAnswer("/x \"q\"/", true), "{\"path\":\"\\/x \\\"q\\\"\\/\",\"ask\":1}");
    EXPECT_EQ(SaveFolderAskArgument("{\"ask\":1}"), true);
    EXPECT_EQ(SaveFolderAskArgument("{\"ask\":0}"), false);
    EXPECT_EQ(SaveFolderAskArgument("{\"ask\":2}"), std::nullopt);
    EXPECT_EQ(SaveFolderAskArgument("{}"), std::nullopt);
    EXPECT_EQ(SaveFolderAskArgument("yes"), std::nullopt);
}

// Only the number 1 counts: the string "1", 0, 2, a missing member and text that is not JSON all
// answer false.
TEST(DesktopAnswers, OnlyFolderOneAsksTheSelectionDialogForASyncFolder)
{
    EXPECT_TRUE(FolderChoiceArgument("{\"folder\":1}"));
    for (const char* other : {"{}", "{\"folder\":0}", "{\"folder\":\"1\"}", "{\"folder\":2}", "folder", ""})
        EXPECT_FALSE(FolderChoiceArgument(other)) << other;
}

} // namespace
} // namespace zym
