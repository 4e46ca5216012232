// The cost of the power-loss guarantees, each against the way it was done before, measured in
// one run on the same disk. Not a test.
//
//   durability_bench [folder] [MiB] [rows]
//
// Downloads: MiB of data written at the data file's offsets in 256 KiB pieces as fast as the
// disk takes them (the speed of a loopback download), with a progress record saved every 1.5 s
// and at the end, three ways: "plain" (no record: what curl -o does), "before" (the record
// renamed into place, nothing synced) and "now" (the data file synced before each record, the
// record synced and renamed, the folder synced).
// Queueing: rows written into the queue database as a folder download writes them (one
// transaction per listing page of 1,000 rows) and one row per transaction (single files), with
// the write-ahead log and synchronous=NORMAL ("now") against the rollback journal with
// synchronous=FULL ("before").
#include "bench_clock.h"
#include "platform/safe_file.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"
#include "store/trans_database.h"
#include "transfer/download_files.h"
#include "transfer/range_list.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using zymbench::Seconds;

enum class Save
{
    Plain,
    Before,
    Now
};

// The progress record as it was saved before: scratch file, rename, no sync.
bool SaveUnsynced(const std::string& fullpath, const zym::RangeList& stored)
{
    const std::string scratch = zym::ProgressScratchPath(fullpath);
    zym::UniqueFd fd(::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd || !zym::WriteAll(fd.get(), stored.ToText())) {
        return false;
    }
    fd.reset();
    return ::rename(scratch.c_str(), zym::ProgressFilePath(fullpath).c_str()) == 0;
}

double Download(const std::string& folder, std::int64_t bytes, Save save)
{
    const std::string target = folder + "/big.bin";
    std::filesystem::remove(zym::DataFilePath(target));
    std::filesystem::remove(zym::ProgressFilePath(target));
    ::sync();
    constexpr std::int64_t kPiece = 256 * 1024;
    const std::string piece(kPiece, 'd');
    const auto start = std::chrono::steady_clock::now();
    zym::UniqueFd data(
        ::open(zym::DataFilePath(target).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ::ftruncate(data.get(), bytes);
    zym::RangeList stored;
    auto lastSave = start;
    const auto saveNow = [&] {
        if (save == Save::Before) {
            SaveUnsynced(target, stored);
        } else if (save == Save::Now) {
            zym::SyncFile(data.get(), zym::FileSync::Data);
            zym::SaveProgressFile(target, stored);
        }
    };
    for (std::int64_t at = 0; at < bytes; at += kPiece) {
        ::pwrite(data.get(), piece.data(), kPiece, at);
        stored.Add({at, at + kPiece - 1});
        if (std::chrono::steady_clock::now() - lastSave >= std::chrono::milliseconds(1500)) {
            saveNow();
            lastSave = std::chrono::steady_clock::now();
        }
    }
    saveNow(); // the task's last save when every byte is stored
    data.reset();
    return Seconds(start);
}

double Queue(const std::string& folder, int rows, int perTransaction, bool now)
{
    const std::string path = folder + "/q" + std::to_string(perTransaction) + (now ? "n" : "b") + ".db";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::remove(path + suffix);
    }
    zym::CTransDatabase db;
    if (!db.Open(path, true)) {
        return -1;
    }
    if (!now) {
        db.FileConnection().Exec("PRAGMA journal_mode=DELETE;");
        db.FileConnection().Exec("PRAGMA synchronous=FULL;");
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; i += perTransaction) {
        db.BeginTransaction();
        for (int j = i; j < i + perTransaction && j < rows; ++j) {
            zym::TransferRow row;
            row.key = "0123456789abcdef0123456789abcdef";
            row.host = "b.l1.zym.localhost";
            row.bucket = "b";
            row.object = "set/folder/object " + std::to_string(j);
            row.fullpath = folder + "/out/object " + std::to_string(j);
            row.filesize = 1000;
            db.AddDownload(row);
        }
        db.CommitTransaction();
    }
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "/tmp/zym-durability-bench";
    const std::int64_t mib = argc > 2 ? std::atoll(argv[2]) : 1024;
    const int rows = argc > 3 ? std::atoi(argv[3]) : 100000;
    std::filesystem::create_directories(folder);
    const std::int64_t bytes = mib * 1024 * 1024;

    // Three rounds, each in another order, so that no way always runs first (the first run
    // meets a disk and a page cache the others have warmed); the median of each is reported.
    std::vector<double> plains, befores, nows;
    const Save orders[3][3] = {{Save::Plain, Save::Before, Save::Now},
                               {Save::Now, Save::Plain, Save::Before},
                               {Save::Before, Save::Now, Save::Plain}};
    for (const auto& order : orders) {
        for (const Save way : order) {
            const double t = Download(folder, bytes, way);
            (way == Save::Plain ? plains : way == Save::Before ? befores : nows).push_back(t);
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double plain = median(plains);
    const double before = median(befores);
    const double now = median(nows);
    std::printf("download of %lld MiB (median of 3): plain write %.2f s, records unsynced (before) %.2f s, "
                "data and record synced (now) %.2f s\n",
                static_cast<long long>(mib), plain, before, now);
    std::printf("  ratios: now / plain %.2f, before / plain %.2f, now / before %.2f\n", now / plain,
                before / plain, now / before);

    const double pagesBefore = Queue(folder, rows, 1000, false);
    const double pagesNow = Queue(folder, rows, 1000, true);
    const int singles = rows / 50;
    const double singleBefore = Queue(folder, singles, 1, false);
    const double singleNow = Queue(folder, singles, 1, true);
    std::printf("queueing %d rows in pages of 1,000: rollback journal + FULL (before) %.2f s, WAL + NORMAL "
                "(now) %.2f s, now / before %.2f\n",
                rows, pagesBefore, pagesNow, pagesNow / pagesBefore);
    std::printf("queueing %d rows one per transaction: before %.2f s, now %.2f s, now / before %.2f\n",
                singles, singleBefore, singleNow, singleNow / singleBefore);
    std::filesystem::remove_all(folder);
    return 0;
}
