/*
 * Unit tests of the update code that need no server: request signatures against fixed answers, the
 * check and report URLs, parsing and vetting of a VersionOffer, the installer's file name, the
 * trust rules for a package already on disk, and the private cache folder. The signature and URL
 * tests tie together, since CheckUrl and ReportUrl must yield the signatures of the known-answer
 * cases. The trust and folder tests build real files, links and modes in scratch folders, and the
 * folder test sets XDG_CACHE_HOME and restores it at the end.
 */
#include "platform/folders.h"
#include "scratch_folder.h"
#include "service/url_encoding.h"
#include "update/installer_download.h"
#include "update/update_request.h"
#include "update/version_offer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zym {
namespace {

// Signatures computed outside the program (python3 hmac/hashlib/base64).
TEST(UpdateRequest, SignatureMatchesKnownAnswers)
{
    // Only "/" is replaced: "+" and the trailing "=" stay in the signature, so a URL must still
    // percent-encode them.
    EXPECT_EQ(SignUpdateRequest(
                  {{"res", "cirran"}, {"ver", "1.0.0.1"}, {"app", "linux"}, {"timespan", "1700000000"}}),
              "TNJX0Vq0asT1qeP02nTrCQe2H3w=");
    // Names are sorted case-blind: "UUID" signs in the place of "uuid".
    EXPECT_EQ(SignUpdateRequest({{"UUID", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4"},
                                 {"res", "cirran"},
                                 {"ver", "1.0.0.1"},
                                 {"app", "linux"},
                                 {"timespan", "1700000000"}}),
              "jsjmJoGUGZ18v0FtJmR7ZJZ2mO4=");
    // Base64's "/" becomes "-".
    EXPECT_EQ(SignUpdateRequest(
                  {{"res", "cirran"}, {"ver", "1.0.0.1"}, {"app", "linux"}, {"timespan", "1700000005"}}),
              "RM8OxzX5+SWsxQ-BtKK3hbW28oY=");
}

TEST(UpdateRequest, UrlsCarryTheParametersInOrderWithTheEncodedSignature)
{
    // CheckUrl at 1700000005 carries the third known answer and ReportUrl at 1700000000 the
    // second, so CheckUrl signs res, ver, app linux and timespan and ReportUrl adds the uuid; in
    // the URL "+" becomes %2B and "=" becomes %3D.
    EXPECT_EQ(
        CheckUrl("http://u.example", "cirran", "1.0.0.1", 1700000005),
        "http://u.example/Interface/check_version/res/cirran/ver/1.0.0.1/app/linux/timespan/1700000005/sign/"
        "RM8OxzX5%2BSWsxQ-BtKK3hbW28oY%3D");
    EXPECT_EQ(ReportUrl("http://u.example", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4", "cirran", "1.0.0.1",
                        1700000000),
              "http://u.example/Interface/report/uuid/e3b0c44298fc1c149afbf4c8996fb92427ae41e4/res/cirran/"
              "ver/1.0.0.1/"
              "app/linux/timespan/1700000000/sign/jsjmJoGUGZ18v0FtJmR7ZJZ2mO4%3D");
    // An empty source falls back to "cirran"; any other is kept as given.
    EXPECT_EQ(UpdateSource(""), "cirran");
    EXPECT_EQ(UpdateSource("partner"), "partner");
}

TEST(VersionOffer, ReadsTheMembersAndBothFormsOfTheSize)
{
    const char* hash = "0123456789abcdef0123456789ABCDEF01234567";
    // The hash mixes lower and upper case, and the unknown member "other" must be ignored.
    const std::string asNumber = std::string("{\"version\":\"2.0.0.0\",\"downloadurl\":\"http://h/p.deb\","
                                             "\"filesize\":1048576,\"filehash\":\"") +
                                 hash + "\",\"other\":[1]}";
    const auto a = ParseVersionOffer(asNumber, "1.0.0.1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->version, "2.0.0.0");
    EXPECT_EQ(a->downloadUrl, "http://h/p.deb");
    EXPECT_EQ(a->fileSize, 1048576);
    EXPECT_EQ(a->fileHash, hash);
    EXPECT_TRUE(IsUsableOffer(*a));

    const auto b = ParseVersionOffer("{\"filesize\":\"1048576\"}", "1.0.0.1");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->fileSize, 1048576);
    EXPECT_EQ(b->version, "1.0.0.1"); // a missing version leaves the current one
    // A missing download address and hash leave the offer unusable.
    EXPECT_FALSE(IsUsableOffer(*b));

    // Empty text, text that is not JSON and JSON that is not an object yield no offer at all.
    EXPECT_FALSE(ParseVersionOffer("", "1"));
    EXPECT_FALSE(ParseVersionOffer("<html>", "1"));
    EXPECT_FALSE(ParseVersionOffer("[1,2]", "1"));
    // A negative size is read as 0.
    EXPECT_EQ(ParseVersionOffer("{\"filesize\":-5}", "1")->fileSize, 0);
}

TEST(VersionOffer, RefusesOffersThatCannotBeVerifiedOrNameAFileElsewhere)
{
    // The baseline that passes: a version without separators, an https address and a 40-character
    // hex hash; each case below spoils one of these.
    const VersionOffer good{"2.0.0.0", "https://h/p.deb", 10, std::string(40, 'a')};
    EXPECT_TRUE(IsUsableOffer(good));
    struct Case
    {
        const char* why;
        VersionOffer offer;
    };
    // The version becomes part of the file name, as InstallerPath below shows, so versions with
    // "/" or ".." are refused; the hash must be exactly 40 hex digits, and a file address is not
    // accepted.
    const Case cases[] = {
        {"path in the version", {"../../home/x", good.downloadUrl, 10, good.fileHash}},
        {"slash in the version", {"2/0", good.downloadUrl, 10, good.fileHash}},
        {"no hash", {"2.0", good.downloadUrl, 10, ""}},
        {"short hash", {"2.0", good.downloadUrl, 10, std::string(39, 'a')}},
        {"not hex", {"2.0", good.downloadUrl, 10, std::string(40, 'g')}},
        {"file address", {"2.0", "file:///etc/passwd", 10, good.fileHash}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(IsUsableOffer(c.offer)) << c.why;
    }
    EXPECT_EQ(InstallerPath("/tmp", "2.0.0.0"), "/tmp/Zym_Update_2.0.0.0.deb");
}

// A package already in the folder is handed to the installer only when this user made it and
// nobody else can change it: a link or a file planted by another local user is downloaded again.
TEST(InstallerTrust, OnlyAPlainFileOfThisUserThatNoOneElseMayWriteIsTrusted)
{
    const zymtest::ScratchFolder scratch("trust");
    const std::string folder = scratch.Path();
    const std::string bytes(5000, 'p');
    const std::string real = folder + "/real.deb";
    {
        std::ofstream(real, std::ios::binary) << bytes;
    }
    // Size and hash come from real.deb, so every planted copy matches by content and only its
    // kind, owner and mode decide the result.
    VersionOffer offer{"3.0.0.0", "http://x/p.deb", static_cast<std::int64_t>(bytes.size()), FileSha1(real)};
    ASSERT_EQ(offer.fileHash.size(), 40u);
    struct Case
    {
        const char* name;
        std::function<bool(const std::string& path)> plant; // false: the case cannot be set up here
        bool trusted;
    };
    // Each own copy is made owner-only with mode 0600.
    const auto copy = [&](const std::string& path) {
        std::ofstream(path, std::ios::binary) << bytes;
        return ::chmod(path.c_str(), 0600) == 0;
    };
    // Only the own 0600 copy is trusted; a link to the genuine package, a file given to another
    // uid, and copies with group write (0620) or write by others (0606) are not.
    const Case cases[] = {
        {"own file", copy, true},
        {"a link to a good package",
         [&](const std::string& path) { return ::symlink(real.c_str(), path.c_str()) == 0; }, false},
        {"another owner's file",
         [&](const std::string& path) {
             // Only root can give a file to another uid, so elsewhere this case is skipped.
             return ::geteuid() == 0 && copy(path) && ::chown(path.c_str(), 65534, 65534) == 0;
         },
         false},
        {"writable by the group",
         [&](const std::string& path) { return copy(path) && ::chmod(path.c_str(), 0620) == 0; }, false},
        {"writable by anyone",
         [&](const std::string& path) { return copy(path) && ::chmod(path.c_str(), 0606) == 0; }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, p1.deb to p5.deb, so an earlier plant cannot affect a later
        // one.
        const std::string path = folder + "/p" + std::to_string(++n) + ".deb";
        if (!c.plant(path)) {
            std::printf("skipped (needs root): %s\n", c.name);
            continue;
        }
        EXPECT_EQ(MatchesOffer(path, offer), c.trusted);
    }
}

TEST(InstallerTrust, PackagesGoToAFolderOfThisUserOnly)
{
    const zymtest::ScratchFolder scratch("cache");
    const std::string cache = scratch.Path();
    // The old value is copied before setenv, which may change the text getenv pointed to.
    const char* before = std::getenv("XDG_CACHE_HOME");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::string why;
    const std::string made = PrivateCacheFolder(why);
    // The folder is made under XDG_CACHE_HOME as ZYMClient/update.
    EXPECT_EQ(made, cache + "/ZYMClient/update");
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    // The mask drops the file-type bits, and lstat inspects the path itself rather than a link's
    // target.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // A folder others may enter (or a link in its place) is not used.
    ASSERT_EQ(::chmod(made.c_str(), 0755), 0);
    // Once widened to 0755 the folder is passed over, and why names the required mode.
    EXPECT_NE(PrivateCacheFolder(why), made);
    EXPECT_NE(why.find("mode 0700"), std::string::npos) << why;
    std::filesystem::remove_all(made);
    // A symbolic link in the folder's place is passed over as well.
    ASSERT_EQ(::symlink("/tmp", made.c_str()), 0);
    EXPECT_NE(PrivateCacheFolder(why), made);
    // Restores XDG_CACHE_HOME, or removes it if it was unset before.
    if (before != nullptr) {
        ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CACHE_HOME");
    }
}

} // namespace
} // namespace zym
