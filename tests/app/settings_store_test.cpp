// The settings store over a real settings file: defaults, typed reads, limits, wrong types and
// damaged files.
#include "app/log.h"
#include "app/settings_store.h"
#include "scratch_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zym {
namespace {

namespace fs = std::filesystem;

// Each test's path is two folders deep under a scratch root, so the store must create ZymClient
// itself on its first write.
class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = scratch_.Root() / "work";
        path_ = (folder_ / "ZymClient" / "settings.reg").string(); // the folder does not exist yet
    }

    // A missing or unreadable file gives an empty string.
    std::string ReadFile(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Writes exactly the bytes given, creating the folder first, as another program editing the
    // file would.
    void WriteFile(const std::string& text) const
    {
        fs::create_directories(fs::path(path_).parent_path());
        std::ofstream(path_, std::ios::binary) << text;
    }
    static std::string Header()
    {
        // The registry-export header and the program's key line; tests append value lines after
        // it.
        return "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\ZymClient]\n";
    }

    zymtest::ScratchFolder scratch_{"settings"};

    fs::path folder_;
    std::string path_;
};

TEST_F(SettingsStoreTest, FreshDefaultsWriteFifteenTypedValues)
{
    SettingsStore store(path_);
    // Nothing exists until EnsureDefaults writes the file.
    EXPECT_FALSE(store.Exists("DownloadMax"));
    store.EnsureDefaults();

    const std::string text = ReadFile(path_);
    // Fifteen values in a fixed order: numbers as dword with eight lowercase hex digits, texts
    // quoted, LF line endings.
    const std::string expected = Header() + "\"Https\"=dword:00000000\n"
                                            "\"DownloadMax\"=dword:00000005\n"
                                            "\"UploadMax\"=dword:00000005\n"
                                            "\"DownloadPeerMax\"=dword:00000005\n"
                                            "\"UploadPeerMax\"=dword:00000005\n"
                                            "\"Log\"=dword:00000000\n"
                                            "\"StartKey\"=\"\"\n"
                                            "\"UIPath\"=\"\"\n"
                                            "\"UIDebug\"=dword:00000000\n"
                                            "\"Proxy\"=dword:00000000\n"
                                            "\"Hardware\"=dword:00000000\n"
                                            "\"SavePath\"=\"\"\n"
                                            "\"UploadPath\"=\"\"\n"
                                            "\"Language\"=dword:00000001\n"
                                            "\"Disposition\"=dword:00000000\n";
    EXPECT_EQ(text, expected);
    // InstallLanguage and ServiceDomain get no default line; ServiceDomain still reads as empty.
    EXPECT_FALSE(store.Exists("InstallLanguage"));
    EXPECT_FALSE(store.Exists("ServiceDomain"));
    EXPECT_EQ(store.ServiceDomain(), "");

    // Existing values are left alone by a later start.
    ASSERT_TRUE(store.WriteInt("DownloadMax", 9));
    ASSERT_TRUE(store.WriteText("SavePath", "/data/dl"));
    // EnsureDefaults only adds missing values, so the 9 and the path written just before stay.
    store.EnsureDefaults();
    EXPECT_EQ(store.DownloadMax(), 9);
    EXPECT_EQ(store.SavePath(), "/data/dl");

    // No temporary files are left beside the settings file.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(path_).parent_path())) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The lock file stays beside the settings file, and no temporary file is left after a write.
    EXPECT_EQ(names, (std::vector<std::string>{"settings.reg", "settings.reg.lock"}));
}

TEST_F(SettingsStoreTest, InstallLanguageSetsLanguageAtEveryStart)
{
    // Each pair is an InstallLanguage id and the language it forces; ids outside the four known
    // ones, such as 1041 and 0, give 1.
    const std::pair<std::uint32_t, int> cases[] = {{2052, 1}, {1033, 2}, {1028, 3},
                                                   {1042, 4}, {1041, 1}, {0, 1}};
    for (const auto& [id, language] : cases) {
        // Each case starts from no file at all.
        fs::remove_all(folder_);
        SettingsStore store(path_);
        store.EnsureDefaults();
        ASSERT_TRUE(store.WriteInt("InstallLanguage", id));
        // The user's choice is set to a language other than the expected one (4 when 3 is
        // expected, else 3), so only the override can produce the result.
        ASSERT_TRUE(store.WriteInt("Language", 3 == language ? 4 : 3)); // the user's own choice
        store.EnsureDefaults();
        EXPECT_EQ(store.Language(), language) << id;
        // InstallLanguage is not removed after use, so it applies again at every later start.
        EXPECT_TRUE(store.Exists("InstallLanguage")) << id;
    }
    // Without InstallLanguage the user's choice stays.
    fs::remove_all(folder_);
    SettingsStore store(path_);
    store.EnsureDefaults();
    ASSERT_TRUE(store.WriteInt("Language", 3));
    store.EnsureDefaults();
    EXPECT_EQ(store.Language(), 3);
}

TEST_F(SettingsStoreTest, ZeroLimitsReadAsFive)
{
    // Three limits are zero; 0x0c is 12, showing a nonzero limit reads as stored.
    WriteFile(Header() + "\"DownloadMax\"=dword:00000000\n\"UploadMax\"=dword:00000000\n"
                         "\"DownloadPeerMax\"=dword:00000000\n\"UploadPeerMax\"=dword:0000000c\n");
    SettingsStore store(path_);
    // ReadInt returns the stored 0; only the named limit accessors turn 0 into 5.
    EXPECT_EQ(store.ReadInt("DownloadMax", 5), 0u);
    EXPECT_EQ(store.DownloadMax(), 5);
    EXPECT_EQ(store.UploadMax(), 5);
    EXPECT_EQ(store.DownloadPeerMax(), 5);
    EXPECT_EQ(store.UploadPeerMax(), 12);
    // Other values keep their 0.
    ASSERT_TRUE(store.WriteInt("Language", 0));
    // Language has no such rule and reads 0.
    EXPECT_EQ(store.Language(), 0);
}

TEST_F(SettingsStoreTest, TextLimitIs254Utf16Units)
{
    SettingsStore store(path_);
    // The limit counts UTF-16 units, not bytes: this character is four bytes and two units.
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    struct Case
    {
        std::string text;
        bool fits;
    };
    std::string pairs;
    // 127 of them make 254 units in 508 bytes, exactly at the limit.
    for (int i = 0; i < 127; ++i) {
        pairs += emoji;
    }
    std::string cjk;
    // 254 three-byte characters are 762 bytes but only 254 units, so they fit.
    for (int i = 0; i < 254; ++i) {
        cjk += "\xE4\xB8\xAD"; // one unit, three bytes
    }
    const Case cases[] = {
        {std::string(200, 'a'), true},  {std::string(254, 'b'), true},
        {std::string(255, 'c'), false}, {pairs, true},
        {pairs + "x", false},           {cjk, true},
        {cjk + "\xE4\xB8\xAD", false},
    };
    for (const Case& c : cases) {
        // Resetting before each case shows that a refused text leaves the old value in place.
        ASSERT_TRUE(store.WriteText("SavePath", "/before"));
        EXPECT_EQ(store.WriteText("SavePath", c.text), c.fits) << c.text.size();
        EXPECT_EQ(store.SavePath(), c.fits ? c.text : "/before") << c.text.size();
    }
    // A text with an embedded NUL is refused even though it is short.
    EXPECT_FALSE(store.WriteText("SavePath", std::string("a\0b", 3)));

    // A longer text put there by another program reads as the default.
    WriteFile(Header() + "\"UIPath\"=\"" + std::string(255, 'u') + "\"\n\"SavePath\"=\"" +
              std::string(254, 's') + "\"\n");
    // Reads apply the same limit: 255 units give the default, 254 read back.
    EXPECT_EQ(store.ReadText("UIPath", "dflt"), "dflt");
    EXPECT_EQ(store.SavePath(), std::string(254, 's'));
}

TEST_F(SettingsStoreTest, WrongTypesReadAsDefaults)
{
    // Each value is stored under a type its accessor does not expect.
    WriteFile(Header() + "\"Language\"=\"2\"\n"
                         "\"SavePath\"=dword:00000001\n"
                         "\"UIPath\"=hex(2):2f,00,75,00,69,00,00,00\n"
                         "\"UploadPath\"=hex(7):61,00,00,00,00,00\n"
                         "\"Proxy\"=hex:01,00,00,00\n"
                         "\"Hardware\"=hex(4):02,01,00,00\n");
    SettingsStore store(path_);
    // A quoted "2" under Language gives the accessor's default 1, though ReadText still returns
    // it.
    EXPECT_EQ(store.Language(), 1);
    EXPECT_EQ(store.ReadText("Language", "d"), "2");
    EXPECT_EQ(store.SavePath(), "");
    // A dword under SavePath gives "" to the text accessor but 1 to ReadInt.
    EXPECT_EQ(store.ReadInt("SavePath", 7), 1u);
    EXPECT_EQ(store.UIPath(), "/ui"); // expandable text reads as text, not expanded
    // A multi-string is not read as text, yet the name still exists.
    EXPECT_EQ(store.UploadPath(), "");
    EXPECT_TRUE(store.Exists("UploadPath"));
    // Plain binary bytes are not a number, so Proxy reads 0.
    EXPECT_EQ(store.Proxy(), 0);
    // A hex(4) value is a little-endian dword, so bytes 02,01,00,00 read as 0x102.
    EXPECT_EQ(store.Hardware(), 0x102);
}

TEST_F(SettingsStoreTest, TextsRoundTripAndForeignLinesSurviveWrites)
{
    // CR LF endings, a comment, another key holding the same name, a lowercase name under the
    // program's key and a binary value continued over two lines.
    const std::string foreign = "Windows Registry Editor Version 5.00\r\n\r\n"
                                "; kept comment\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                                "\"DownloadMax\"=dword:00000063\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\ZymClient]\r\n"
                                "\"downloadmax\"=dword:00000007\r\n"
                                "\"Blob\"=hex:01,02,\\\r\n  03,04\r\n";
    WriteFile(foreign);
    SettingsStore store(path_);
    EXPECT_EQ(store.DownloadMax(), 7); // names ignore case; the other key's value is not ours
    // The write replaces the lowercase line rather than adding a second one, as the regex count
    // below shows.
    ASSERT_TRUE(store.WriteInt("DownloadMax", 3));
    // Backslash, quote, newline and multibyte characters must all survive quoting and reading
    // back.
    const std::string tricky = "C:\\dir \"quoted\"\nline two 中文 \xF0\x9F\x98\x80";
    ASSERT_TRUE(store.WriteText("SavePath", tricky));
    EXPECT_EQ(store.DownloadMax(), 3);
    EXPECT_EQ(store.SavePath(), tricky);
    EXPECT_TRUE(store.Exists("Blob"));

    const std::string text = ReadFile(path_);
    EXPECT_NE(text.find("; kept comment"), std::string::npos);
    // The other key's line is left as written.
    EXPECT_NE(text.find("\"DownloadMax\"=dword:00000063"), std::string::npos);
    EXPECT_EQ(text.find("downloadmax"), std::string::npos);
    EXPECT_NE(text.find("03,04"), std::string::npos);
    const std::regex ours("\"DownloadMax\"=dword:00000003");
    // Exactly one properly cased line holds the new value; the other key's line has 63, not 03.
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), ours), std::sregex_iterator()), 1);
}

TEST_F(SettingsStoreTest, Utf16ExportsAreRead)
{
    const std::string utf8 =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\ZymClient]\r\n"
        "\"Language\"=dword:00000004\r\n\"SavePath\"=\"/home/\xED\x95\x9C\"\r\n";
    // FF FE is the UTF-16 little-endian byte-order mark.
    std::string utf16 = "\xFF\xFE";
    for (const char16_t u :
         std::u16string(u"Windows Registry Editor Version 5.00\r\n\r\n"
                        u"[HKEY_CURRENT_USER\\Software\\ZymClient]\r\n"
                        u"\"Language\"=dword:00000004\r\n\"SavePath\"=\"/home/\uD55C\"\r\n")) {
        // Each unit is stored low byte first.
        utf16.push_back(static_cast<char>(u & 0xFF));
        utf16.push_back(static_cast<char>(u >> 8));
    }
    // Both encodings must give the same values, with texts returned as UTF-8.
    for (const std::string& file : {utf8, utf16}) {
        WriteFile(file);
        SettingsStore store(path_);
        EXPECT_EQ(store.Language(), 4);
        EXPECT_EQ(store.SavePath(), "/home/\xED\x95\x9C");
    }
}

TEST_F(SettingsStoreTest, DamagedFilesReadAsDefaultsAndAreKeptAside)
{
    const std::string damaged[] = {
        std::string("\x00\x01garbage", 9),
        "[HKEY_CURRENT_USER\\Software\\ZymClient]\n\"Language\"=dword:00000002\n", // no header
    };
    int n = 0;
    for (const std::string& text : damaged) {
        ++n;
        WriteFile(text);
        SettingsStore store(path_);
        EXPECT_EQ(store.Language(), 1) << n;
        // Nothing is read from a damaged file, not even the Language it holds.
        EXPECT_FALSE(store.Exists("Language")) << n;
        EXPECT_EQ(store.ReadText("SavePath", "d"), "d") << n;
        // Reads leave a damaged file as it was; only a write acts on it.
        EXPECT_EQ(ReadFile(path_), text) << "a read never changes the file " << n;

        // The first write sets the damaged file aside as .damaged-N and starts a new file without
        // its values.
        ASSERT_TRUE(store.WriteInt("UploadMax", 8)) << n;
        EXPECT_EQ(store.UploadMax(), 8) << n;
        EXPECT_FALSE(store.Exists("Language")) << n;
        // The first round's .damaged-1 still exists in the second, so that round's copy is
        // .damaged-2.
        EXPECT_EQ(ReadFile(path_ + ".damaged-" + std::to_string(n)), text) << n;
        // Only the settings file is removed between rounds; the set-aside copies stay.
        fs::remove(path_);
    }
}

TEST_F(SettingsStoreTest, OneBadLineCostsOnlyItself)
{
    const std::string bad[] = {
        "\"Language\"=dword:0000000g",
        "\"Language\"=dword:000000002",
        "\"SavePath\"=\"unterminated",
        "Language=2",
        "\"Proxy\" dword:00000001",
        "\"Https\"=hex(7):zz",
        // A list whose last line ends in a stray backslash: the value line after it is its own.
        "\"Blob\"=hex:01,02,\\",
        "\"UIPath\"=hex(2):2f,00,\\",
    };
    for (const std::string& line : bad) {
        const std::string text =
            Header() + "\"DownloadMax\"=dword:00000007\n" + line + "\n\"SavePath\"=\"/home/me/in\"\n";
        WriteFile(text);
        SettingsStore store(path_);
        // Lines around the bad one read normally, and Language, which several bad lines try to
        // set, stays at its default.
        EXPECT_EQ(store.DownloadMax(), 7) << line;
        EXPECT_EQ(store.SavePath(), "/home/me/in") << line;
        EXPECT_EQ(store.Language(), 1) << line;

        // A write keeps the bad line where it was and sets nothing aside.
        ASSERT_TRUE(store.WriteInt("UploadMax", 8)) << line;
        const std::string after = ReadFile(path_);
        // The bad line is kept verbatim, with its neighbours' line breaks around it.
        EXPECT_NE(after.find("\n" + line + "\n"), std::string::npos) << after;
        EXPECT_EQ(store.UploadMax(), 8) << line;
        EXPECT_EQ(store.DownloadMax(), 7) << line;
        // A single bad line does not make the file count as damaged.
        EXPECT_FALSE(fs::exists(path_ + ".damaged-1")) << line;
        fs::remove(path_);
    }
    // A broken key line leaves the values under it unread, as they belong to no known key.
    WriteFile(Header() +
              "\"DownloadMax\"=dword:00000007\n[HKEY_CURRENT_USER\\Other\n\"UploadMax\"=dword:00000009\n");
    SettingsStore store(path_);
    EXPECT_EQ(store.DownloadMax(), 7);
    // UploadMax sits below the broken key line, so it reads as the default 5 while DownloadMax
    // above it reads 7.
    EXPECT_EQ(store.UploadMax(), 5);
}

TEST_F(SettingsStoreTest, ValueWrittenAfterStrayContinuationReadsBack)
{
    // The list ends the program's key, so a written value goes right below it.
    const std::string dangling = "\"Blob\"=hex:01,02,\\";
    WriteFile(Header() + "\"Language\"=dword:00000002\n" + dangling + "\n");
    // A separate store for each write and for the read makes every step go through the file.
    ASSERT_TRUE(SettingsStore(path_).WriteText("SavePath", "/home/me/in"));
    ASSERT_TRUE(SettingsStore(path_).WriteInt("DownloadMax", 9));

    SettingsStore again(path_);
    EXPECT_EQ(again.SavePath(), "/home/me/in");
    EXPECT_EQ(again.DownloadMax(), 9);
    EXPECT_EQ(again.Language(), 2);
    // The dangling line stays as it was.
    EXPECT_NE(ReadFile(path_).find("\n" + dangling + "\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, UnreadableFileIsLeftAloneAndDefaultsServeTheRun)
{
    // A folder where the file should be cannot be read by anyone; without permission to read,
    // an ordinary user is in the same place (root reads it anyway, so that row needs a user).
    const std::string text = Header() + "\"DownloadMax\"=dword:00000007\n";
    for (const bool folder : {true, false}) {
        // Root can read a file whatever its permission bits, so that row is skipped when running
        // as root.
        if (!folder && ::geteuid() == 0) {
            continue;
        }
        if (folder) {
            // Creating the path as a folder leaves nothing that can be read as a file.
            fs::create_directories(path_);
        } else {
            WriteFile(text);
            fs::permissions(path_, fs::perms::none);
        }
        SettingsStore store(path_);
        store.EnsureDefaults();
        EXPECT_EQ(store.DownloadMax(), 5) << folder;
        // The write fails rather than replacing a file whose values could not be read, and nothing
        // is set aside.
        EXPECT_FALSE(store.WriteInt("UploadMax", 8)) << folder;
        EXPECT_EQ(store.UploadMax(), 5) << folder;
        EXPECT_FALSE(fs::exists(path_ + ".damaged-1")) << folder;
        if (folder) {
            EXPECT_TRUE(fs::is_directory(path_));
            fs::remove(path_);
        } else {
            // With permissions restored the file still holds its text, and the same store reads it
            // once it can.
            fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(ReadFile(path_), text);
            EXPECT_EQ(store.DownloadMax(), 7);
        }
    }
}

TEST_F(SettingsStoreTest, UnwritableLocationFailsWritesAndReadsDefaults)
{
    // /dev/null is a device, so no folder can be created under it.
    SettingsStore store("/dev/null/ZymClient/settings.reg");
    EXPECT_FALSE(store.WriteInt("DownloadMax", 3));
    EXPECT_FALSE(store.WriteText("SavePath", "/x"));
    // EnsureDefaults must not stop the run when it cannot write; reads fall back to defaults.
    store.EnsureDefaults();
    EXPECT_EQ(store.DownloadMax(), 5);
    EXPECT_EQ(store.Language(), 1);
}

TEST(SystemLanguageTest, FirstStartLanguageFromTheLocale)
{
    // zh with CN, SG, a charset or nothing gives 1; TW, HK, MO or Hant gives 3; ko gives 4;
    // anything else gives 2.
    const std::pair<const char*, int> locales[] = {
        {"zh_CN.UTF-8", 1},
        {"zh_SG", 1},
        {"zh_CN.GB18030", 1},
        {"zh", 1},
        {"zh_TW.UTF-8", 3},
        {"zh_HK.Big5-HKSCS", 3},
        {"zh-Hant", 3},
        {"zh_MO", 3},
        {"ko_KR.UTF-8", 4},
        {"ko", 4},
        {"en_US.UTF-8", 2},
        {"en_GB", 2},
        {"C", 2},
        {"C.UTF-8", 2},
        {"POSIX", 2},
        {"", 2},
        {"de_DE@euro", 2},
        {"ja_JP.UTF-8", 2},
        {"kok_IN", 2},
    };
    // kok_IN begins with ko yet gives 2, so the locale's whole language part is compared, not a
    // prefix.
    for (const auto& [locale, language] : locales) {
        EXPECT_EQ(LanguageFromLocale(locale), language) << locale;
    }
}

TEST_F(SettingsStoreTest, FirstStartStoresTheGivenLanguageAndLaterStartsKeepTheUsersChoice)
{
    SettingsStore store(path_);
    // The language passed to EnsureDefaults is stored on the first start only.
    store.EnsureDefaults(LanguageFromLocale("en_US.UTF-8"));
    EXPECT_EQ(store.Language(), 2);
    EXPECT_NE(ReadFile(path_).find("\"Language\"=dword:00000002\n"), std::string::npos);
    ASSERT_TRUE(store.WriteInt("Language", 3));
    // A later start with another locale leaves the stored 3.
    store.EnsureDefaults(LanguageFromLocale("ko_KR.UTF-8"));
    EXPECT_EQ(store.Language(), 3);
}

TEST(SystemLanguageTest, LocalesAndStartupLanguage)
{
    // The id SystemLanguageId returns for each locale; anything outside the Chinese and Korean
    // locales listed gives 1033, as English does.
    const std::pair<const char*, std::uint32_t> locales[] = {
        {"zh_CN.UTF-8", 2052}, {"zh_SG", 2052},   {"zh_TW.UTF-8", 1028},
        {"zh_HK", 1028},       {"zh-Hant", 1028}, {"ko_KR.UTF-8", 1042},
        {"en_US.UTF-8", 1033}, {"C", 1033},       {"", 1033},
        {"de_DE@euro", 1033},
    };
    for (const auto& [locale, id] : locales) {
        EXPECT_EQ(SystemLanguageId(locale), id) << locale;
    }
    const zymtest::ScratchFolder folder("startlang");
    SettingsStore store(folder.Path("settings.reg"));
    // With Language stored as 0, StartupLanguage derives the language from the id passed in.
    ASSERT_TRUE(store.WriteInt("Language", 0));
    EXPECT_EQ(store.StartupLanguage(1028), 1);
    EXPECT_EQ(store.StartupLanguage(2052), 1);
    EXPECT_EQ(store.StartupLanguage(1042), 2);
    // A nonzero stored language is returned whatever id is passed.
    ASSERT_TRUE(store.WriteInt("Language", 7));
    EXPECT_EQ(store.StartupLanguage(2052), 7);
}

// The file is parsed again only when it changed (file, size or change time), so a large file
// costs one parse, not one per read; every kind of change is still seen at the next read.
TEST_F(SettingsStoreTest, TheFileIsReadAgainOnlyWhenItChanged)
{
    const auto text = [](int language) {
        // Single-digit languages keep the file the same size from one value to the next.
        return Header() + "\"Language\"=dword:0000000" + std::to_string(language) + "\n";
    };
    struct Case
    {
        const char* name;
        std::function<void(const std::string& newText)> change;
        bool seen; // the next read returns the new value
    };
    // Records the times, runs the change, then puts the access and modification times back.
    const auto keepTime = [](const std::string& path, const std::function<void()>& change) {
        struct stat before
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        change();
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const Case cases[] = {
        // Same file, same size, change time put back: nothing tells it changed, so it is not read.
        {"rewritten in place, time kept",
         [&](const std::string& newText) {
             // Opening with in as well as out updates the existing file without truncating it, so
             // the file and its size stay the same.
             keepTime(path_, [&] { std::ofstream(path_, std::ios::binary | std::ios::in) << newText; });
         },
         false},
        {"rewritten in place", [&](const std::string& newText) { WriteFile(newText); }, true},
        {"replaced by another file, time kept",
         [&](const std::string& newText) {
             // The replacement is a different file with the same size and times; renaming it over
             // the path must still be noticed.
             const std::string other = path_ + ".new";
             std::ofstream(other, std::ios::binary) << newText;
             struct stat old
             {
             };
             ASSERT_EQ(::stat(path_.c_str(), &old), 0);
             const timespec times[2] = {old.st_atim, old.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
             fs::rename(other, path_);
         },
         true},
        {"grown", [&](const std::string& newText) { WriteFile(newText + "\n\n"); }, true},
    };
    // The counter carries across cases: each case starts from the previous case's new value, so
    // the languages run from 1 up to 5.
    int language = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(text(language));
        SettingsStore store(path_);
        // This first read parses the file, so the change that follows is measured against it.
        ASSERT_EQ(store.Language(), language);
        const int next = language + 1;
        c.change(text(next));
        EXPECT_EQ(store.Language(), c.seen ? next : language);
        language = next;
    }
}

TEST_F(SettingsStoreTest, AFileOfUnusualSizeIsLoggedOnceAndItsValuesRead)
{
    // Junk lines of a text another program left: 2 MiB, far beyond what the program writes.
    std::string junk = Header() + "\"Language\"=dword:00000002\n";
    while (junk.size() < 2 * 1024 * 1024) {
        // Each junk name includes the current size, so every name is distinct.
        junk += "\"Junk" + std::to_string(junk.size()) + "\"=\"" + std::string(200, 'j') + "\"\n";
    }
    WriteFile(junk);
    SettingsStore store(path_);
    const auto countLines = [] {
        const std::string log = ProcessLog().GetErrorLog();
        std::size_t n = 0;
        for (std::size_t at = log.find("unusual size"); at != std::string::npos;
             at = log.find("unusual size", at + 1)) {
            ++n;
        }
        return n;
    };
    // Counted after the store is built, so the one extra line must come from the reads below.
    const std::size_t before = countLines();
    // Forty reads must log the unusual size once, not once per read.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(store.Language(), 2);
        EXPECT_EQ(store.DownloadMax(), 5);
    }
    EXPECT_EQ(countLines(), before + 1);
}

} // namespace
} // namespace zym
