// The checksum cache on a real SQLite file and real files: a digest is used only while the file's
// identity (path, size, time in nanoseconds, inode) is unchanged, it outlives the process that
// stored it, and the file holds at most its bound of rows, keeping the ones used last.
#include "platform/digest.h"
#include "sync/content_check.h"
#include "sync/md5_cache.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace zym;

namespace {

namespace fs = std::filesystem;

struct Folder
{
    fs::path path =
        fs::temp_directory_path() / ("md5cache-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder()
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string file = (path / name).string();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }
};

FileIdentity IdentityOf(const std::string& file)
{
    struct stat st
    {
    };
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return {file, static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(st.st_ino)};
}

void SetTime(const std::string& file, long seconds, long micros)
{
    const timeval times[2] = {{seconds, micros}, {seconds, micros}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

} // namespace

TEST(Md5Cache, AnUnchangedFileIsReadOnceAcrossRunsAChangedIdentityIsReadAgain)
{
    Folder folder;
    const std::string db = (folder.path / "cache.db").string();
    const std::string bytes(5000, 'x');
    const std::string file = folder.Write("f", bytes);
    const std::string etag = HexLower(Md5(bytes));
    std::int64_t hashed = 0;
    {
        std::string error;
        auto cache = Md5Cache::Open(db, error);
        ASSERT_TRUE(cache) << error;
        EXPECT_EQ(CheckContentCached(IdentityOf(file), etag, *cache, &hashed), ContentMatch::Same);
        EXPECT_EQ(hashed, 1);
        EXPECT_EQ(CheckContentCached(IdentityOf(file), etag, *cache, &hashed), ContentMatch::Same);
        EXPECT_EQ(hashed, 1) << "the second check reads nothing";
        // Another ETag of the same size: the kept digest answers it, still without a read.
        EXPECT_EQ(CheckContentCached(IdentityOf(file), std::string(32, '0'), *cache, &hashed),
                  ContentMatch::Differs);
        EXPECT_EQ(hashed, 1);
    }
    // A second process (a new run) finds it in the file.
    std::string error;
    auto cache = Md5Cache::Open(db, error);
    ASSERT_TRUE(cache) << error;
    EXPECT_EQ(CheckContentCached(IdentityOf(file), etag, *cache, &hashed), ContentMatch::Same);
    EXPECT_EQ(hashed, 1);

    // Each part of the identity, changed alone, makes the digest unknown.
    const FileIdentity id = IdentityOf(file);
    const std::vector<std::pair<const char*, void (*)(FileIdentity&)>> changes{
        {"path",
         [](FileIdentity& f) {
             f.path += "-elsewhere";
         }},
        {"size",
         [](FileIdentity& f) {
             f.size += 1;
         }},
        {"time",
         [](FileIdentity& f) {
             f.mtimeNs += 1;
         }},
        {"inode",
         [](FileIdentity& f) {
             f.inode += 1;
         }},
    };
    for (const auto& [name, change] : changes) {
        FileIdentity other = id;
        change(other);
        EXPECT_FALSE(cache->Find(other, 0)) << name;
    }
    EXPECT_TRUE(cache->Find(id, 0));

    // Touched (the same bytes, a time differing in its microseconds only): read again, and a
    // same-size change with its time set back is read again too, since the inode or time moved.
    SetTime(file, 1700000000, 1);
    EXPECT_EQ(CheckContentCached(IdentityOf(file), etag, *cache, &hashed), ContentMatch::Same);
    EXPECT_EQ(hashed, 2);
    std::string other = bytes;
    other[10] = 'y';
    const std::string replaced = folder.Write("f.new", other);
    fs::rename(replaced, file); // a new inode under the old name
    SetTime(file, 1700000000, 1);
    EXPECT_EQ(CheckContentCached(IdentityOf(file), etag, *cache, &hashed), ContentMatch::Differs);
    EXPECT_EQ(hashed, 3);
}

TEST(Md5Cache, MultipartChecksumsAreKeptPerPartSize)
{
    Folder folder;
    const std::int64_t kMiB = 1024 * 1024;
    std::string bytes(static_cast<std::size_t>(11 * kMiB), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    }
    const std::string file = folder.Write("big", bytes);
    const std::string etag = MultipartEtagOf(bytes, 5 * kMiB);
    std::string error;
    auto cache = Md5Cache::Open((folder.path / "cache.db").string(), error);
    ASSERT_TRUE(cache) << error;
    std::int64_t hashed = 0;
    EXPECT_EQ(CheckContentCached(IdentityOf(file), etag, *cache, &hashed), ContentMatch::Same);
    EXPECT_EQ(CheckContentCached(IdentityOf(file), etag, *cache, &hashed), ContentMatch::Same);
    EXPECT_EQ(hashed, 1);
    EXPECT_EQ(cache->Find(IdentityOf(file), 5 * kMiB), etag);
    EXPECT_FALSE(cache->Find(IdentityOf(file), 0)) << "no plain MD5 was asked for";
}

TEST(Md5Cache, TheFileHoldsAtMostItsBoundKeepingTheRowsUsedLast)
{
    Folder folder;
    const std::string db = (folder.path / "cache.db").string();
    auto id = [](int i) {
        return FileIdentity{"/f" + std::to_string(i), 1, 1, 1};
    };
    std::string error;
    {
        auto cache = Md5Cache::Open(db, error, 3);
        ASSERT_TRUE(cache) << error;
        for (int i = 0; i < 3; ++i) {
            cache->Store(id(i), 0, "old");
        }
    }
    // Later runs: newer rows push out the oldest.
    for (int run = 0; run < 20; ++run) {
        auto cache = Md5Cache::Open(db, error, 3);
        ASSERT_TRUE(cache) << error;
        if (run == 19) {
            cache->Store(id(10), 0, "new");
            cache->Store(id(11), 0, "new");
        }
    }
    auto cache = Md5Cache::Open(db, error, 3);
    ASSERT_TRUE(cache) << error;
    int kept = 0;
    for (int i = 0; i < 3; ++i) {
        kept += cache->Find(id(i), 0).has_value();
    }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(cache->Find(id(10), 0), "new");
    EXPECT_EQ(cache->Find(id(11), 0), "new");
}

TEST(Md5Cache, ADamagedFileStartsEmpty)
{
    Folder folder;
    const std::string db = folder.Write("cache.db", std::string(8192, 'z'));
    std::string error;
    auto cache = Md5Cache::Open(db, error);
    ASSERT_TRUE(cache) << error;
    EXPECT_FALSE(cache->Find({"/x", 1, 1, 1}, 0));
    cache->Store({"/x", 1, 1, 1}, 0, "d");
    EXPECT_EQ(cache->Find({"/x", 1, 1, 1}, 0), "d");
}
