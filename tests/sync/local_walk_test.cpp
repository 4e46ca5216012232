// The local walk on real folders: key order across folder boundaries, the engine's working files
// and links that lead back up.
#include "scratch_folder.h"
#include "sync/local_walk.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zym;
namespace fs = std::filesystem;

namespace {

// Calls Next until it returns an empty result, keeping the keys in the order they were produced.
std::vector<std::string> Keys(LocalWalk& walk)
{
    std::vector<std::string> keys;
    while (auto e = walk.Next()) {
        keys.push_back(e->key);
    }
    return keys;
}

} // namespace

TEST(LocalWalk, GivesKeysInTheByteOrderOfAListing)
{
    const zymtest::ScratchFolder s("walk");
    // In byte order, '-' and '.' sort below '/' and '0' above it, so "a-b" and "a.txt" come before
    // "a/c", and "a0" comes after "a/d-f". Capital "B" sorts before every lowercase name.
    const std::vector<std::string> files{"a-b", "a/c", "a/d/e", "a.txt", "a0", "b", "B", "a/d-f", "z/y/x/w"};
    for (const auto& f : files) {
        s.Write(f);
    }
    std::vector<std::string> expected = files;
    std::sort(expected.begin(), expected.end()); // what a bucket listing returns
    LocalWalk walk(s.Path());
    EXPECT_EQ(Keys(walk), expected);
    EXPECT_TRUE(walk.Problems().empty());
}

TEST(LocalWalk, SizesTimesAndPaths)
{
    const zymtest::ScratchFolder s("walk");
    const std::string path = s.Write("d/f", "12345");
    // With a trailing slash on the root, the key is still "d/f", with no doubled separator.
    LocalWalk walk(s.Path() + "/");
    const auto e = walk.Next();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->key, "d/f");
    EXPECT_EQ(e->path, path);
    EXPECT_EQ(e->size, 5);
    EXPECT_GT(e->mtime, 0);
    EXPECT_FALSE(walk.Next());
}

TEST(LocalWalk, LeavesOutTheFilesOfDownloadsInProgress)
{
    const zymtest::ScratchFolder s("walk");
    s.Write("f");
    // Both the .zymdownload file and its .tmp companion are skipped.
    s.Write("g.zymdownload");
    s.Write("g.zymdownload.tmp");
    LocalWalk walk(s.Path());
    EXPECT_EQ(Keys(walk), std::vector<std::string>{"f"});
}

TEST(LocalWalk, ALinkBackUpIsNotWalkedAgain)
{
    const zymtest::ScratchFolder s("walk");
    s.Write("a/f");
    // The link points at the root itself, so a/loop/a/f must not appear as a key.
    fs::create_directory_symlink(s.Path(), s.Path() + "/a/loop");
    LocalWalk walk(s.Path());
    EXPECT_EQ(Keys(walk), std::vector<std::string>{"a/f"});
}

TEST(LocalWalk, ASingleFileIsTheOneEntry)
{
    const zymtest::ScratchFolder s("walk");
    const std::string path = s.Write("only", "abc");
    LocalWalk walk(path);
    const auto e = walk.Next();
    ASSERT_TRUE(e);
    // When the root is a file, its key is empty.
    EXPECT_EQ(e->key, "");
    EXPECT_EQ(e->size, 3);
    EXPECT_FALSE(walk.Next());
}

TEST(LocalWalk, AMissingRootIsAProblemNotAnEntry)
{
    LocalWalk walk("/nonexistent/zym-walk");
    EXPECT_FALSE(walk.Next());
    // A missing root yields no entry and records exactly one problem.
    EXPECT_EQ(walk.Problems().size(), 1u);
}
