// Rules of the web windows: showWnd arguments, kinds and their instance rule, outer sizes and
// places, page addresses and the login window's lock-password address.
#include "bridge/web_window_rules.h"
#include "scratch_folder.h"
#include "store/user_database.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zym {
namespace {

// Each case pairs a showWnd argument with the request it must give; missing resize, width and
// height fall back to false, 100 and 100, while an explicit 0 stays 0.
TEST(WebWindowRules, ReadsShowWndArguments)
{
    // Expected fields for one argument; for an argument that must not parse, only parsed is
    // checked.
    struct Case
    {
        const char* argument;
        bool parsed;
        std::string url;
        WebWindowType type;
        bool resizable;
        int width;
        int height;
    };
    // Traces: "resize":-3 reads as false; "width":-20 becomes 0; the string "50" is not taken, so
    // height keeps 100. Kind names match case-sensitively, so "Sole" gives Other. 99999999999 is
    // cut to 2147483647, the largest int. With "type" given twice, the later value wins. Text that
    // is not JSON, or a JSON array, gives no request.
    const Case cases[] = {
        {R"({"url":"a.html","type":"sole","resize":1,"width":400,"height":300})", true, "a.html",
         WebWindowType::Sole, true, 400, 300},
        {R"({"type":"normal"})", true, "", WebWindowType::Normal, false, 100, 100},
        {R"({"type":"single","resize":0,"width":0,"height":0})", true, "", WebWindowType::Single, false, 0,
         0},
        {R"({"type":"child","resize":-3,"width":-20,"height":"50"})", true, "", WebWindowType::Child, false,
         0, 100},
        {R"({"type":"Sole"})", true, "", WebWindowType::Other, false, 100, 100},
        {R"({"type":"other","url":"x"})", true, "x", WebWindowType::Other, false, 100, 100},
        {R"({"type":"normal","width":99999999999})", true, "", WebWindowType::Normal, false, 2147483647, 100},
        {R"({"type":"sole","type":"child"})", true, "", WebWindowType::Child, false, 100, 100},
        {"not json", false, "", WebWindowType::Other, false, 0, 0},
        {"[1,2]", false, "", WebWindowType::Other, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Names the argument in any failure message of this pass.
        SCOPED_TRACE(c.argument);
        const auto request = ParseShowWnd(c.argument);
        // ASSERT ends the whole test at the first case whose parse outcome differs, so later cases
        // are not checked.
        ASSERT_EQ(request.has_value(), c.parsed);
        if (!request)
            continue;
        EXPECT_EQ(request->url, c.url);
        EXPECT_EQ(request->type, c.type);
        EXPECT_EQ(request->resizable, c.resizable);
        EXPECT_EQ(request->width, c.width);
        EXPECT_EQ(request->height, c.height);
    }
}

// The second argument changes the action only for Sole and Single, where true turns Create into
// Retarget; Normal always creates, Child always runs modally and Other does nothing.
TEST(WebWindowRules, InstanceRuleByKind)
{
    using T = WebWindowType;
    using A = OpenAction;
    EXPECT_EQ(OpenActionFor(T::Normal, false), A::Create);
    EXPECT_EQ(OpenActionFor(T::Normal, true), A::Create);
    EXPECT_EQ(OpenActionFor(T::Sole, false), A::Create);
    EXPECT_EQ(OpenActionFor(T::Sole, true), A::Retarget);
    EXPECT_EQ(OpenActionFor(T::Single, false), A::Create);
    EXPECT_EQ(OpenActionFor(T::Single, true), A::Retarget);
    EXPECT_EQ(OpenActionFor(T::Child, true), A::RunModal);
    EXPECT_EQ(OpenActionFor(T::Child, false), A::RunModal);
    EXPECT_EQ(OpenActionFor(T::Other, false), A::Nothing);
}

// The frame's first value is added to the width and its second to the height. Each side is then
// cut to the screen and the window centred, with halves rounded down: 400x300 becomes 402x331 at x
// (1024-402)/2 = 311 and y (768-331)/2 = 218.
TEST(WebWindowRules, OuterSizeAddsTheFrameAndIsCutToTheScreen)
{
    const WindowRect screen{0, 0, 1024, 768};
    const FrameExtent frame{2, 31};
    struct Case
    {
        int w, h;
        WindowRect centred;
    };
    // 0x0 gives the bare frame 2x31 at 511,368. 1023 wide becomes 1025, cut to 1024 at x 0, while
    // 131 high centres at y 318. Negative sizes count as 0.
    const Case cases[] = {
        {400, 300, {311, 218, 402, 331}}, {0, 0, {511, 368, 2, 31}}, // frame only
        {5000, 5000, {0, 0, 1024, 768}},                             // cut to the screen
        {1022, 737, {0, 0, 1024, 768}},                              // exactly the screen
        {1023, 100, {0, 318, 1024, 131}},                            // one pixel too wide
        {-5, -5, {511, 368, 2, 31}},                                 // negative is empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // For the screen at 1920,40 of 1024x728, the same window lands at 1920+311 and
        // 40+(728-331)/2 = 40+198.
        EXPECT_EQ(CentredWindow(c.w, c.h, frame, screen), c.centred);
    }
    // A screen that does not start at the origin centres inside itself.
    EXPECT_EQ(CentredWindow(400, 300, frame, {1920, 40, 1024, 728}),
              (WindowRect{1920 + 311, 40 + 198, 402, 331}));
}

// ResizedInPlace keeps first's x and y and applies the same frame and screen cut to the size only:
// 500x200 gives 502x231, and 9000 wide gives 1024.
TEST(WebWindowRules, RetargetKeepsTheTopLeftCorner)
{
    const WindowRect screen{0, 0, 1024, 768};
    const FrameExtent frame{2, 31};
    const WindowRect first = CentredWindow(400, 300, frame, screen);
    EXPECT_EQ(ResizedInPlace(first, 500, 200, frame, screen), (WindowRect{first.x, first.y, 502, 231}));
    EXPECT_EQ(ResizedInPlace(first, 9000, 200, frame, screen), (WindowRect{first.x, first.y, 1024, 231}));
}

// Backslashes in the page become slashes, and a slash at the end of the folder or the start of the
// page is not doubled. Non-ASCII names go into the address unescaped. With its last argument true,
// LoginAddress appends the fragment #loginByPassword.
TEST(WebWindowRules, PageAddresses)
{
    EXPECT_EQ(PageAddress("/opt/zym/UI", "login.html"), "file:///opt/zym/UI/login.html");
    EXPECT_EQ(PageAddress("/opt/zym/UI", "\\pages\\login.html"), "file:///opt/zym/UI/pages/login.html");
    EXPECT_EQ(PageAddress("/opt/zym/UI/", "/a.html"), "file:///opt/zym/UI/a.html");
    EXPECT_EQ(PageAddress("/home/u/界面", "登录.html"), "file:///home/u/界面/登录.html");
    EXPECT_EQ(LoginAddress("/ui", "login.html", false), "file:///ui/login.html");
    EXPECT_EQ(LoginAddress("/ui", "login.html", true), "file:///ui/login.html#loginByPassword");
}

// Gives each test its own scratch folder and the path of the user database file inside it.
class LockPasswordTest : public ::testing::Test
{
protected:
    void SetUp() override { folder_ = scratch_.Root(); }
    std::string Db() const { return (folder_ / "zymuser.db").string(); }
    zymtest::ScratchFolder scratch_{"webrules"};
    std::filesystem::path folder_;
};

// LockPasswordStored only reads: a path with no file means no password, and the call must not
// leave a file behind.
TEST_F(LockPasswordTest, MissingFileIsNoPasswordAndIsNotCreated)
{
    EXPECT_FALSE(LockPasswordStored(Db()));
    EXPECT_FALSE(std::filesystem::exists(Db()));
}

// Each database object lives in its own block, so it is gone before LockPasswordStored opens the
// same file. The same account is saved twice, and only the save whose last field is not empty
// makes the result true.
TEST_F(LockPasswordTest, SavedLogInWithAndWithoutPassword)
{
    {
        CUserDatabase db("device");
        ASSERT_TRUE(db.Open(Db()));
        ASSERT_TRUE(db.InitUserDatabase());
    }
    EXPECT_FALSE(LockPasswordStored(Db())); // no saved log-in
    {
        CUserDatabase db("device");
        ASSERT_TRUE(db.Open(Db()));
        ASSERT_TRUE(db.SaveAccount({"aWQ=", "a2V5", "area", "", ""}));
    }
    EXPECT_FALSE(LockPasswordStored(Db())); // log-in without a lock password
    {
        CUserDatabase db("device");
        ASSERT_TRUE(db.Open(Db()));
        ASSERT_TRUE(db.SaveAccount({"aWQ=", "a2V5", "area", "", "0123abcd"}));
    }
    EXPECT_TRUE(LockPasswordStored(Db()));
}

} // namespace
} // namespace zym
