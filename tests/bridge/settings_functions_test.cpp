// The settings page functions over a real settings file and real language files.
#include "app/app_folders.h"
#include "app/language_document.h"
#include "app/page_session.h"
#include "app/settings_store.h"
#include "bridge/settings_functions.h"
#include "scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace zym {
namespace {

namespace fs = std::filesystem;

// Test double for the running managers: each setter appends "name=value" in call order. Tests
// compare this list to see which limits were pushed and in what sequence.
class RecordingLimits : public TransferLimits
{
public:
    void SetDownloadTaskMax(int v) override { calls.push_back("download_task_max=" + std::to_string(v)); }
    void SetUploadTaskMax(int v) override { calls.push_back("upload_task_max=" + std::to_string(v)); }
    void SetDownloadPeerMax(int v) override { calls.push_back("download_peer_max=" + std::to_string(v)); }
    void SetUploadPeerMax(int v) override { calls.push_back("upload_peer_max=" + std::to_string(v)); }
    void SetDownloadLimit(std::uint32_t v) override
    {
        calls.push_back("download_limit=" + std::to_string(v));
    }
    void SetUploadLimit(std::uint32_t v) override { calls.push_back("upload_limit=" + std::to_string(v)); }
    std::vector<std::string> calls;
};

// Fixture with an install folder holding four language files, each defining one prompt word.
// Settings live in a fresh store under config, filled with defaults before SetUp builds the
// functions over it.
class SettingsFunctionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = scratch_.Root() / "work";
        fs::create_directories(folder_ / "install" / "language");
        // The tests show that language type 1 loads "确定", 2 loads "OK", 3 loads "確定" and 4 loads
        // "확인", one word per file.
        const char* files[] = {"default-chs.xml", "default-en.xml", "default-tw.xml", "default-korean.xml"};
        const char* words[] = {"确定", "OK", "確定", "확인"};
        for (int i = 0; i < 4; ++i) {
            std::ofstream(folder_ / "install" / "language" / files[i])
                << "<dialog><prompt><string prompt=\"" << words[i] << "\"/></prompt></dialog>";
        }
        folders_.InitFolders((folder_ / "install").string());
        store_ = std::make_unique<SettingsStore>((folder_ / "config" / "settings.reg").string());
        // With the defaults, each count reads 5 and each bandwidth limit reads 0, as the first
        // GetTransInfo shows.
        store_->EnsureDefaults();
        functions_ = std::make_unique<SettingsFunctions>(*store_, language_, folders_, page_);
    }

    zymtest::ScratchFolder scratch_{"setfn"};

    fs::path folder_;
    AppFolders folders_;
    PageSession page_;
    LanguageDocument language_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<SettingsFunctions> functions_;
};

TEST_F(SettingsFunctionsTest, TransInfoReadsTheFourLimits)
{
    EXPECT_EQ(functions_->GetTransInfo(),
              "{\"download_task_max\":5,\"download_peer_max\":5,\"upload_task_max\":5,\"upload_peer_max\":5,"
              "\"download_limit\":0,\"upload_limit\":0}");
    ASSERT_TRUE(store_->WriteInt("DownloadMax", 0)); // another program's 0 reads as 5
    ASSERT_TRUE(store_->WriteInt("DownloadPeerMax", 2));
    // 100 is read back unchanged, so no upper clamp is applied at that value.
    ASSERT_TRUE(store_->WriteInt("UploadMax", 100));
    ASSERT_TRUE(store_->WriteInt("UploadPeerMax", 7));
    EXPECT_EQ(functions_->GetTransInfo(),
              "{\"download_task_max\":5,\"download_peer_max\":2,\"upload_task_max\":100,\"upload_peer_max\":"
              "7,\"download_limit\":0,\"upload_limit\":0}");
}

TEST_F(SettingsFunctionsTest, SetTransInfoChangesOnlyPositiveMembers)
{
    struct Case
    {
        const char* argument;
        const char* info;
        std::vector<std::string> calls;
    };
    // In the second case only upload_peer_max 9 is taken: -2 is negative and "8" is a string, so
    // both download members keep 5. Non-JSON and an empty object change nothing and push nothing.
    const Case cases[] = {
        {"{\"download_task_max\":0,\"upload_task_max\":3}",
         "{\"download_task_max\":5,\"download_peer_max\":5,\"upload_task_max\":3,\"upload_peer_max\":5,"
         "\"download_limit\":0,\"upload_limit\":0}",
         {"upload_task_max=3"}},
        {"{\"upload_peer_max\":9,\"download_peer_max\":-2,\"download_task_max\":\"8\"}",
         "{\"download_task_max\":5,\"download_peer_max\":5,\"upload_task_max\":5,\"upload_peer_max\":9,"
         "\"download_limit\":0,\"upload_limit\":0}",
         {"upload_peer_max=9"}},
        {"{\"upload_peer_max\":4,\"download_peer_max\":6,\"upload_task_max\":2,\"download_task_max\":100}",
         "{\"download_task_max\":100,\"download_peer_max\":6,\"upload_task_max\":2,\"upload_peer_max\":4,"
         "\"download_limit\":0,\"upload_limit\":0}",
         {"download_task_max=100", "upload_task_max=2", "download_peer_max=6", "upload_peer_max=4"}},
        {"not json",
         "{\"download_task_max\":5,\"download_peer_max\":5,\"upload_task_max\":5,\"upload_peer_max\":5,"
         "\"download_limit\":0,\"upload_limit\":0}",
         {}},
        {"{}",
         "{\"download_task_max\":5,\"download_peer_max\":5,\"upload_task_max\":5,\"upload_peer_max\":5,"
         "\"download_limit\":0,\"upload_limit\":0}",
         {}},
    };
    for (const Case& c : cases) {
        // Every case starts from all four counts at 5, so each expected info string differs from
        // that base only by the accepted members.
        for (const char* name : {"DownloadMax", "UploadMax", "DownloadPeerMax", "UploadPeerMax"}) {
            ASSERT_TRUE(store_->WriteInt(name, 5));
        }
        RecordingLimits limits;
        functions_->SetTransferLimits(&limits);
        functions_->SetTransInfo(c.argument);
        EXPECT_EQ(functions_->GetTransInfo(), c.info) << c.argument;
        EXPECT_EQ(limits.calls, c.calls) << c.argument;
        // Detaching the recorder keeps the next case from writing into a destroyed object and
        // starts that case with an empty call list.
        functions_->SetTransferLimits(nullptr);
    }
    // Before the managers run the limits are only stored.
    functions_->SetTransInfo("{\"download_peer_max\":11}");
    EXPECT_EQ(store_->DownloadPeerMax(), 11);
}

// The bandwidth limits: 0 is a value (no limit), unlike the counts; a missing, negative or
// non-number member leaves the stored limit as it is.
TEST_F(SettingsFunctionsTest, SetTransInfoStoresTheBandwidthLimits)
{
    struct Case
    {
        const char* argument;
        std::uint32_t download; // stored afterwards, starting from 100 / 200
        std::uint32_t upload;
        std::vector<std::string> calls;
    };
    // 99999999999 exceeds 32 bits, so it is stored and pushed as 4294967295. A message naming only
    // a task count leaves both bandwidth limits untouched.
    const Case cases[] = {
        {"{\"download_limit\":20480}", 20480, 200, {"download_limit=20480"}},
        {"{\"download_limit\":0,\"upload_limit\":0}", 0, 0, {"download_limit=0", "upload_limit=0"}},
        {"{\"download_limit\":-1,\"upload_limit\":\"5\"}", 100, 200, {}},
        {"{\"upload_limit\":99999999999}", 100, 4294967295u, {"upload_limit=4294967295"}},
        {"{\"download_task_max\":3}", 100, 200, {"download_task_max=3"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(store_->WriteInt("DownloadLimit", 100));
        ASSERT_TRUE(store_->WriteInt("UploadLimit", 200));
        RecordingLimits limits;
        functions_->SetTransferLimits(&limits);
        functions_->SetTransInfo(c.argument);
        functions_->SetTransferLimits(nullptr);
        EXPECT_EQ(store_->DownloadLimit(), c.download) << c.argument;
        EXPECT_EQ(store_->UploadLimit(), c.upload) << c.argument;
        EXPECT_EQ(limits.calls, c.calls) << c.argument;
    }
    // The last case changed neither limit, so the info string still ends with the starting 100 and
    // 200.
    EXPECT_NE(functions_->GetTransInfo().find("\"download_limit\":100,\"upload_limit\":200}"),
              std::string::npos);
}

TEST_F(SettingsFunctionsTest, ChangeLanguageStoresAndReloads)
{
    // Type 1 loads the first file directly, so the checks below start from a known language.
    ASSERT_TRUE(language_.Load(LanguageFilePath(folders_.installFolder, 1)));
    EXPECT_EQ(language_.String("prompt", "prompt"), "确定");

    functions_->ChangeLanguage("{\"type\":4}");
    EXPECT_EQ(functions_->GetLanguage(), "{\"type\":4}");
    EXPECT_EQ(page_.language.load(), 4);
    EXPECT_EQ(language_.String("prompt", "prompt"), "확인");

    functions_->ChangeLanguage("{\"type\":2}");
    EXPECT_EQ(language_.String("prompt", "prompt"), "OK");

    // Type 7 has no file here. The number is still stored, reported and given to the page, but the
    // prompt lookup now returns empty.
    functions_->ChangeLanguage("{\"type\":7}");
    EXPECT_EQ(store_->ReadInt("Language", 1), 7u);
    EXPECT_EQ(functions_->GetLanguage(), "{\"type\":7}");
    EXPECT_EQ(page_.language.load(), 7);
    EXPECT_EQ(language_.String("prompt", "prompt"), "");

    functions_->ChangeLanguage("{\"type\":3}");
    EXPECT_EQ(language_.String("prompt", "prompt"), "確定");
    // Every unreadable argument, including one naming a different member or a JSON array, resets
    // the language to 0 in the answer and on the page. The loaded strings are left empty.
    for (const char* bad : {"", "{", "{\"kind\":2}", "[3]"}) {
        page_.language.store(3);
        functions_->ChangeLanguage(bad);
        EXPECT_EQ(functions_->GetLanguage(), "{\"type\":0}") << bad;
        EXPECT_EQ(page_.language.load(), 0) << bad;
        EXPECT_EQ(language_.String("prompt", "prompt"), "") << bad;
    }
}

// Setting the disposition writes the new value to the store and to the page session, not just the
// answer.
TEST_F(SettingsFunctionsTest, DispositionStoresTheMemberOrZero)
{
    EXPECT_EQ(functions_->GetDefaultContentDisposition(), "{\"default\":0}");
    functions_->SetDefaultContentDisposition("{\"default\":2}");
    EXPECT_EQ(functions_->GetDefaultContentDisposition(), "{\"default\":2}");
    EXPECT_EQ(page_.defaultDisposition.load(), 2);
    EXPECT_EQ(store_->ReadInt("Disposition", 9), 2u);

    // Text that is not JSON stores 0.
    functions_->SetDefaultContentDisposition("garbage");
    EXPECT_EQ(functions_->GetDefaultContentDisposition(), "{\"default\":0}");
    EXPECT_EQ(page_.defaultDisposition.load(), 0);

    functions_->SetDefaultContentDisposition("{\"default\":1}");
    // An object without the member also stores 0, overwriting the 1 set just before.
    functions_->SetDefaultContentDisposition("{\"other\":1}");
    EXPECT_EQ(functions_->GetDefaultContentDisposition(), "{\"default\":0}");
}

TEST_F(SettingsFunctionsTest, UIPathFallsBackToTheInstallFolderAndIsEscaped)
{
    // JsonEscape writes "/" as "\/".
    std::string expected;
    // The expected path is the install folder plus "/UI", with every "/" written as "\/".
    for (const char c : folders_.installFolder + "/UI") {
        expected += c == '/' ? std::string("\\/") : std::string(1, c);
    }
    EXPECT_EQ(functions_->GetUIPath(), expected);
    // Backslashes and double quotes in a stored UIPath come back escaped in the answer.
    ASSERT_TRUE(store_->WriteText("UIPath", "D:\\ui \"x\""));
    EXPECT_EQ(functions_->GetUIPath(), "D:\\\\ui \\\"x\\\"");
    // An empty stored UIPath falls back to the install folder path again.
    ASSERT_TRUE(store_->WriteText("UIPath", ""));
    EXPECT_EQ(functions_->GetUIPath(), expected);
}

} // namespace
} // namespace zym
