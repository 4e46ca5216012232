// The four shipped language files: every key the program reads is present with a usable value,
// formats hold exactly the placeholders the program fills, and the build copies them into the
// install folder.
#include "app/language_document.h"
#include "app/language_keys.h"
#include "test_paths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace zym {
namespace {

namespace fs = std::filesystem;

// Both roots are computed once at static initialisation; the tests read language files from the
// source tree and check their copies under the build folder's bin.
const fs::path kSource = zymtest::SourceDir();
const fs::path kInstall = fs::path(zymtest::BinaryDir()) / "bin";

// The printf conversions of a text, in order ("%%" is a literal percent sign).
std::string Placeholders(const std::string& text)
{
    // Each conversion is the percent sign plus any flag, width, precision or size characters and
    // the one letter after them, so "%I64d" stays whole; as checked at 193, "a %d b %% c %s %I64d
    // %5.2f" gives "%d%s%I64d%5.2f".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        // A doubled percent is skipped as a pair, so "%%d" yields nothing rather than "%d".
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < text.size() &&
               std::string_view("-+ #0123456789.lhIL").find(text[j]) != std::string_view::npos) {
            ++j;
        }
        // substr clamps at the end of the text, so a lone trailing percent comes out as just "%".
        out += text.substr(i, j - i + 1);
        // Resuming at j lets the loop's ++i step past the conversion letter.
        i = j;
    }
    return out;
}

std::string ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened reads as an empty string; binary mode keeps line endings byte
    // for byte.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Parameterised by language number 1 to 4; the instantiation at 176 runs each TEST_P once per
// number.
class LanguageFilesTest : public ::testing::TestWithParam<int>
{
};

TEST_P(LanguageFilesTest, EveryKeyIsPresentWithItsPlaceholders)
{
    const int language = GetParam();
    const std::string path = LanguageFilePath(kSource.string(), language);
    // This document is given the source folder, and the Image check below tests each path it
    // returns as a file on disk.
    LanguageDocument doc(kSource.string());
    // If the file does not load, every key check below would fail for the same reason, so the test
    // stops here.
    ASSERT_TRUE(doc.Load(path)) << path;

    // Each key's kind picks the accessor and the limits that apply; dialog and name come from
    // LanguageKeys, not from the file.
    for (const LanguageKey& key : LanguageKeys()) {
        const std::string where = std::string(key.dialog) + "/" + std::string(key.name) + " in " + path;
        switch (key.kind) {
        case LanguageKind::String: {
            const std::string text = doc.String(std::string(key.dialog), std::string(key.name));
            EXPECT_FALSE(text.empty()) << where;
            // Order matters: a text "%s of %d" gives "%s%d", which does not match a key expecting
            // "%d%s".
            EXPECT_EQ(Placeholders(text), key.placeholders) << where << ": " << text;
            break;
        }
        case LanguageKind::Html:
            EXPECT_FALSE(doc.Html(std::string(key.dialog), std::string(key.name)).empty()) << where;
            break;
        case LanguageKind::Rect: {
            const LanguageRect r = doc.Rect(std::string(key.dialog), std::string(key.name));
            // A rectangle with all four edges at zero counts as absent.
            EXPECT_TRUE(r.left != 0 || r.top != 0 || r.right != 0 || r.bottom != 0) << where;
            if (key.dialog == "launchpad" || key.dialog == "authorization" || key.dialog == "weblogin") {
                // Web windows are sized both as right - left and as right alone.
                EXPECT_EQ(r.left, 0) << where;
                EXPECT_EQ(r.top, 0) << where;
                // With left and top at 0 both readings of the size agree; 300 is the smallest
                // extent accepted either way.
                EXPECT_GE(r.right, 300) << where;
                EXPECT_GE(r.bottom, 300) << where;
            }
            break;
        }
        case LanguageKind::Width:
            EXPECT_GT(doc.Width(std::string(key.dialog)), 100) << where;
            break;
        case LanguageKind::Height:
            EXPECT_GT(doc.Height(std::string(key.dialog)), 50) << where;
            break;
        case LanguageKind::Image: {
            const std::string image = doc.Image(std::string(key.dialog), std::string(key.name));
            EXPECT_TRUE(fs::is_regular_file(image)) << where << ": " << image;
            break;
        }
        case LanguageKind::Color:
            // A colour the document cannot read comes out as 0 (black); only "text" may be dark.
            if (key.name == "bkg") {
                // The colour is compared as one unsigned number, so its top byte weighs most; a
                // bkg the document cannot read gives 0 and fails.
                EXPECT_GT(doc.Color(std::string(key.dialog), std::string(key.name)), 0x808080u) << where;
            }
            break;
        }
    }
    // The three web windows must name the pages fixed in the program, whatever the file's
    // language.
    EXPECT_EQ(doc.Html("weblogin", "path"), kLoginPage);
    EXPECT_EQ(doc.Html("launchpad", "path"), kLaunchpadPage);
    EXPECT_EQ(doc.Html("authorization", "path"), kAuthorizationPage);
}

TEST_P(LanguageFilesTest, TextsAreInTheFilesLanguage)
{
    const int language = GetParam();
    LanguageDocument doc;
    ASSERT_TRUE(doc.Load(LanguageFilePath(kSource.string(), language)));
    // The logout text is decoded into UTF-16 units so that its characters can be tested against
    // code-point ranges.
    const std::u16string logout = [&] {
        std::u16string out;
        const std::string t = doc.String("prompt", "logout");
        // Decode UTF-8 far enough to see which script the text uses.
        for (std::size_t i = 0; i < t.size();) {
            const unsigned char c = static_cast<unsigned char>(t[i]);
            // ASCII bytes pass through unchanged.
            if (c < 0x80) {
                out.push_back(c);
                i += 1;
            } else if ((c & 0xE0) == 0xC0 && i + 1 < t.size()) {
                // A two-byte sequence puts the lead's low five bits above the continuation's low
                // six; the length check keeps a cut-off sequence from reading past the end.
                out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (t[i + 1] & 0x3F)));
                i += 2;
            } else if ((c & 0xF0) == 0xE0 && i + 2 < t.size()) {
                out.push_back(
                    static_cast<char16_t>(((c & 0x0F) << 12) | ((t[i + 1] & 0x3F) << 6) | (t[i + 2] & 0x3F)));
                i += 3;
            } else {
                // Four-byte leads, stray continuation bytes and cut-off sequences are skipped one
                // byte at a time and add nothing.
                i += 1;
            }
        }
        return out;
    }();
    auto has = [&](char16_t lo, char16_t hi) {
        for (const char16_t u : logout) {
            if (u >= lo && u <= hi) {
                return true;
            }
        }
        return false;
    };
    // Languages 1 and 3 need a CJK unified ideograph, 2 must stay within ASCII, and 4 needs a
    // Hangul syllable.
    switch (language) {
    case 1:
        EXPECT_TRUE(has(0x4E00, 0x9FFF));
        break;
    case 2:
        EXPECT_FALSE(has(0x0080, 0xFFFF));
        break;
    case 3:
        EXPECT_TRUE(has(0x4E00, 0x9FFF));
        break;
    case 4:
        EXPECT_TRUE(has(0xAC00, 0xD7A3));
        break;
    }
    // Languages 1 and 3 pass the same range check, so file 3's text must also differ from file
    // 1's.
    if (language == 3) {
        LanguageDocument simplified;
        ASSERT_TRUE(simplified.Load(LanguageFilePath(kSource.string(), 1)));
        EXPECT_NE(doc.String("prompt", "logout"), simplified.String("prompt", "logout"));
    }
}

TEST_P(LanguageFilesTest, BuildCopiesTheFileIntoTheInstallFolder)
{
    const std::string source = LanguageFilePath(kSource.string(), GetParam());
    const std::string copy = LanguageFilePath(kInstall.string(), GetParam());
    ASSERT_TRUE(fs::is_regular_file(copy)) << copy;
    // Byte equality means any edit to a source language file shows up here until the build copies
    // it again.
    EXPECT_EQ(ReadBytes(copy), ReadBytes(source));
    // The shared icon is checked in each of the four runs.
    EXPECT_EQ(ReadBytes(kInstall / "image" / "fileicon.png"), ReadBytes(kSource / "image" / "fileicon.png"));
}

INSTANTIATE_TEST_SUITE_P(FourLanguages, LanguageFilesTest, ::testing::Values(1, 2, 3, 4));

TEST(LanguageKeysTest, ListHoldsEveryKeyOnce)
{
    std::size_t strings = 0;
    // Each pair is compared once, since j starts after i; keys sharing dialog and name but
    // differing in kind are allowed.
    for (std::size_t i = 0; i < LanguageKeys().size(); ++i) {
        const LanguageKey& a = LanguageKeys()[i];
        strings += a.kind == LanguageKind::String ? 1 : 0;
        for (std::size_t j = i + 1; j < LanguageKeys().size(); ++j) {
            const LanguageKey& b = LanguageKeys()[j];
            EXPECT_FALSE(a.dialog == b.dialog && a.kind == b.kind && a.name == b.name)
                << a.dialog << "/" << a.name;
        }
    }
    // prompt (with DownloadCheckError, the five of the quit and log-off questions and the
    // download folder's button), selectdlg (with the sync folder's title and button), copymessage
    EXPECT_EQ(strings, 39u + 6u + 4u + 6u);
    // Checks the extraction helper itself, so a mismatch above cannot come from it.
    EXPECT_EQ(Placeholders("a %d b %% c %s %I64d %5.2f"), "%d%s%I64d%5.2f");
}

} // namespace
} // namespace zym

namespace zym {

// A run without its language file uses built-in sizes; they must be what every file gives.
TEST(LanguageFiles, BuiltInSizesMatchEveryShippedFile)
{
    LanguageDocument builtIn;
    // Built-in sizes are what a run without its language file uses.
    ASSERT_TRUE(builtIn.LoadBuiltInSizes());
    const std::pair<const char*, const char*> rects[] = {
        {"weblogin", "window"},  {"launchpad", "window"},  {"authorization", "window"},
        {"copymessage", "icon"}, {"copymessage", "close"}, {"copyfiledlg", "progress"}};
    // The four files are named directly here rather than through LanguageFilePath.
    for (const char* file : {"default-chs.xml", "default-en.xml", "default-tw.xml", "default-korean.xml"}) {
        LanguageDocument shipped;
        ASSERT_TRUE(shipped.Load((kSource / "language" / file).string())) << file;
        for (const auto& [dialog, name] : rects) {
            const LanguageRect a = builtIn.Rect(dialog, name);
            const LanguageRect b = shipped.Rect(dialog, name);
            EXPECT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom)
                << file << " " << dialog << " " << name;
            // A zero built-in rectangle would equal a file lacking the entry, so the built-in
            // values must be real ones.
            EXPECT_FALSE(a.left == 0 && a.top == 0 && a.right == 0 && a.bottom == 0) << dialog << " " << name;
        }
        for (const char* dialog : {"copymessage", "copyfiledlg"}) {
            EXPECT_EQ(builtIn.Width(dialog), shipped.Width(dialog)) << file << " " << dialog;
            EXPECT_EQ(builtIn.Height(dialog), shipped.Height(dialog)) << file << " " << dialog;
        }
        for (const char* dialog : {"weblogin", "launchpad", "authorization"}) {
            EXPECT_EQ(builtIn.Html(dialog, "path"), shipped.Html(dialog, "path")) << file << " " << dialog;
        }
    }
}

} // namespace zym
