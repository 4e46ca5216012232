/*
 * Tests moving a file into the home trash, whose folder is taken from XDG_DATA_HOME. The file
 * lands in Trash/files, and an info record in Trash/info holds its percent-escaped original path
 * and a deletion time. A second file of the same name gets a suffix, and a missing file is refused
 * without leaving a record. SetUp points XDG_DATA_HOME into the test's scratch folder, so every
 * trash folder here lives beside the test's own files.
 */
#include "platform/trash.h"
#include "scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

namespace zym {
namespace {

namespace fs = std::filesystem;

class TrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = scratch_.Root() / "work";
        // The folder name holds a space so that the recorded path must show it escaped as %20.
        fs::create_directories(root_ / "work dir");
        ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    }

    fs::path Make(const std::string& name, const std::string& data)
    {
        const fs::path p = root_ / "work dir" / name;
        std::ofstream(p, std::ios::binary) << data;
        return p;
    }
    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    zymtest::ScratchFolder scratch_{"trash"};

    fs::path root_;
};

TEST_F(TrashTest, MovesFileAndWritesInfoRecord)
{
    // The percent sign in the name must appear as %25 in the record's Path, so the escaping is
    // seen to cover more than spaces.
    const fs::path file = Make("q%1.db", "payload");
    EXPECT_EQ(HomeTrashFolder(), (root_ / "xdg" / "Trash").string());
    ASSERT_TRUE(MoveToTrash(file.string()));
    EXPECT_FALSE(fs::exists(file));
    const fs::path trash = root_ / "xdg" / "Trash";
    EXPECT_EQ(Read(trash / "files" / "q%1.db"), "payload");
    const std::string info = Read(trash / "info" / "q%1.db.trashinfo");
    const std::string escaped = (root_ / "work%20dir" / "q%251.db").string();
    // The expected path is escaped for regex metacharacters before it is embedded; the deletion
    // date is matched only by its shape, YYYY-MM-DDTHH:MM:SS, because the clock is not fixed.
    EXPECT_TRUE(std::regex_match(
        info, std::regex("\\[Trash Info\\]\nPath=" +
                         std::regex_replace(escaped, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                         "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << info;
}

// The suffix goes after the whole name, giving "a.db.2" rather than "a.2.db", and the info record
// follows that suffixed name.
TEST_F(TrashTest, SameNameTwiceGetsSuffix)
{
    ASSERT_TRUE(MoveToTrash(Make("a.db", "first").string()));
    ASSERT_TRUE(MoveToTrash(Make("a.db", "second").string()));
    const fs::path trash = root_ / "xdg" / "Trash";
    EXPECT_EQ(Read(trash / "files" / "a.db"), "first");
    EXPECT_EQ(Read(trash / "files" / "a.db.2"), "second");
    EXPECT_TRUE(fs::exists(trash / "info" / "a.db.2.trashinfo"));
}

TEST_F(TrashTest, MissingFileIsRefused)
{
    EXPECT_FALSE(MoveToTrash((root_ / "work dir" / "none").string()));
    EXPECT_FALSE(fs::exists(root_ / "xdg" / "Trash" / "info" / "none.trashinfo"));
}

} // namespace
} // namespace zym
