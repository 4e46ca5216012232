// The one crash-safe writer behind the settings, the key file, the progress and part-info
// records: each write replaces the whole file through a scratch file, leaves no scratch file,
// and never writes through a link (or a stale file) found at the scratch file's name.
#include "app/settings_store.h"
#include "credentials/key_file.h"
#include "platform/safe_file.h"
#include "scratch_folder.h"
#include "transfer/download_files.h"
#include "transfer/range_list.h"
#include "transfer/upload_part_info.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace zym {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SafeFileTest : public ::testing::Test
{
protected:
    void SetUp() override { folder_ = scratch_.Root(); }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    zymtest::ScratchFolder scratch_{"safe-file"};

    fs::path folder_;
};

TEST_F(SafeFileTest, EachWriterReplacesTheWholeFileAndNeverWritesThroughItsScratchName)
{
    struct Writer
    {
        const char* name;
        std::string target;  // the file the writer replaces
        std::string scratch; // the scratch file beside it
        std::function<bool()> write;
        std::string expected; // a text the written file holds
    };
    const std::string progressOf = Path("object.bin");
    RangeList ranges;
    ranges.Add({0, 99});
    const Writer writers[] = {
        {"key file", Path("zym.key"), Path("zym.key.zymtmp"),
         [&] { return WriteKeyFile(Path("zym.key"), "key bytes") == 0; }, "key bytes"},
        {"part-info record", Path("upload-id"), Path("upload-id") + kPartInfoScratchSuffix,
         [&] {
             return WritePartInfo(Path("upload-id"), {{1, 0, 5, "\"0123456789ABCDEF0123456789ABCDEF\""}});
         },
         "0123456789ABCDEF0123456789ABCDEF"},
        {"progress record", ProgressFilePath(progressOf), ProgressScratchPath(progressOf),
         [&] { return SaveProgressFile(progressOf, ranges); }, ranges.ToText()},
        {"any file", Path("any.txt"), Path("any.txt.new"),
         [&] {
             return ReplaceFileSafely(Path("any.txt"), "new text",
                                      {FileSync::Data, 0644, Path("any.txt.new")}) == 0;
         },
         "new text"},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        std::ofstream(w.target, std::ios::binary) << "old contents that are longer than the new ones";
        const std::string victim = Path("victim");
        std::ofstream(victim, std::ios::binary) << "someone else's file";
        fs::remove(w.scratch);
        fs::create_symlink(victim, w.scratch);
        ASSERT_TRUE(w.write());
        EXPECT_EQ(ReadAll(victim), "someone else's file");
        EXPECT_NE(ReadAll(w.target).find(w.expected), std::string::npos);
        EXPECT_EQ(ReadAll(w.target).find("old contents"), std::string::npos);
        EXPECT_FALSE(fs::exists(fs::symlink_status(w.scratch)));
    }
}

TEST_F(SafeFileTest, AFailedWriteLeavesTheTargetAsItWasAndNoScratchFile)
{
    const std::string target = Path("kept.txt");
    std::ofstream(target, std::ios::binary) << "as it was";
    // The scratch name is a folder: the scratch file cannot be made.
    fs::create_directories(Path("kept.txt.new/inside"));
    EXPECT_NE(ReplaceFileSafely(target, "never", {FileSync::Data, 0600, Path("kept.txt.new")}), 0);
    EXPECT_EQ(ReadAll(target), "as it was");
    // A rename onto a folder fails after the scratch file was written: it is removed again.
    fs::create_directories(Path("folder.txt/inside"));
    EXPECT_NE(ReplaceFileSafely(Path("folder.txt"), "never", {FileSync::Data, 0600, Path("folder.txt.new")}),
              0);
    EXPECT_FALSE(fs::exists(Path("folder.txt.new")));
}

} // namespace
} // namespace zym
