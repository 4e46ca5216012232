#pragma once
// The one way a test makes a scratch folder: a new folder under the temporary folder (mkdtemp,
// so two test programs running at once never share one, and only this user may enter it),
// removed with everything in it when the object goes. A test fixture holds one as a member, so
// every test of it starts from an empty folder (ScratchTest below).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace zymtest {

class ScratchFolder
{
public:
    // stem names the folder for a person looking at the temporary folder ("zym-<stem>-XXXXXX").
    explicit ScratchFolder(std::string_view stem = "test")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("zym-" + std::string(stem) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            root_ = pattern;
        }
    }
    ~ScratchFolder()
    {
        std::error_code ignored; // a test that left a read-only folder behind still ends
        if (!root_.empty()) {
            std::filesystem::remove_all(root_, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // False when the folder could not be made (the tests then fail on their first file).
    bool Made() const { return !root_.empty(); }
    const std::filesystem::path& Root() const { return root_; }
    // The folder itself, or a path inside it.
    std::string Path(std::string_view relative = {}) const
    {
        return relative.empty() ? root_.string() : (root_ / relative).string();
    }
    // Writes a file inside the folder (making the folders above it) and returns its path.
    std::string Write(std::string_view relative, std::string_view bytes = "x") const
    {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path.string();
    }
    // Makes a folder inside it and returns its path.
    std::string Folder(std::string_view relative) const
    {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path);
        return path.string();
    }

    static void WriteFile(const std::string& path, std::string_view bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    std::filesystem::path root_;
};

// A test fixture with a scratch folder of its own per test.
class ScratchTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.Made()) << "no scratch folder under the temporary folder"; }

    std::string Path(std::string_view name) const { return scratch_.Path(name); }
    static void WriteFile(const std::string& path, std::string_view bytes)
    {
        ScratchFolder::WriteFile(path, bytes);
    }
    static std::string ReadFile(const std::string& path) { return ScratchFolder::ReadFile(path); }

    ScratchFolder scratch_;
    const std::filesystem::path root_ = scratch_.Root();
};

} // namespace zymtest
