// The local walk on real folders: key order across folder boundaries, the engine's working files
// and links that lead back up.
#include "sync/local_walk.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zym;
namespace fs = std::filesystem;

namespace {

class Scratch
{
public:
    Scratch()
        : root_(fs::temp_directory_path() /
                ("walk-" + std::to_string(::getpid()) + "-" + std::to_string(count_++)))
    {
        fs::create_directories(root_);
    }
    ~Scratch() { fs::remove_all(root_); }
    std::string Add(const std::string& relative, const std::string& bytes = "x")
    {
        const fs::path p = root_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    std::string Root() const { return root_.string(); }

private:
    static inline int count_ = 0;
    fs::path root_;
};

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
    Scratch s;
    const std::vector<std::string> files{"a-b", "a/c", "a/d/e", "a.txt", "a0", "b", "B", "a/d-f", "z/y/x/w"};
    for (const auto& f : files) {
        s.Add(f);
    }
    std::vector<std::string> expected = files;
    std::sort(expected.begin(), expected.end()); // what a bucket listing returns
    LocalWalk walk(s.Root());
    EXPECT_EQ(Keys(walk), expected);
    EXPECT_TRUE(walk.Problems().empty());
}

TEST(LocalWalk, SizesTimesAndPaths)
{
    Scratch s;
    const std::string path = s.Add("d/f", "12345");
    LocalWalk walk(s.Root() + "/");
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
    Scratch s;
    s.Add("f");
    s.Add("g.zymdownload");
    s.Add("g.zymdownload.tmp");
    LocalWalk walk(s.Root());
    EXPECT_EQ(Keys(walk), std::vector<std::string>{"f"});
}

TEST(LocalWalk, ALinkBackUpIsNotWalkedAgain)
{
    Scratch s;
    s.Add("a/f");
    fs::create_directory_symlink(s.Root(), s.Root() + "/a/loop");
    LocalWalk walk(s.Root());
    EXPECT_EQ(Keys(walk), std::vector<std::string>{"a/f"});
}

TEST(LocalWalk, ASingleFileIsTheOneEntry)
{
    Scratch s;
    const std::string path = s.Add("only", "abc");
    LocalWalk walk(path);
    const auto e = walk.Next();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->key, "");
    EXPECT_EQ(e->size, 3);
    EXPECT_FALSE(walk.Next());
}

TEST(LocalWalk, AMissingRootIsAProblemNotAnEntry)
{
    LocalWalk walk("/nonexistent/zym-walk");
    EXPECT_FALSE(walk.Next());
    EXPECT_EQ(walk.Problems().size(), 1u);
}
