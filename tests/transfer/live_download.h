/*
 * Sets up each download test against the local service. SetUp makes a fresh bucket and opens the
 * queue database. Put stores an object and gives the ETag a row should carry, Row records a
 * running download for it, and Download runs a task on that row until it ends, returning the
 * task's result and progress counters. StoredOffsetOf and StatusOf then read back what the task
 * left in the database.
 */
#pragma once
// Downloads against the local ZYM service: a bucket per test, objects put from memory, and a
// download task run to its end on a real queue database in a scratch folder.
#include "../service_live/live_service.h"
#include "app/log.h"
#include "download_rows.h"
#include "platform/digest.h"
#include "platform/manual_clock.h"
#include "store/trans_database.h"
#include "transfer/download_files.h"
#include "transfer/download_task.h"
#include "transfer_scratch.h"

#include <random>

namespace zym::testing {

// Equal seeds give equal bytes, so a failing download can be reproduced with the same body.
inline std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        // Only the low eight bits of each generator output are kept as the byte.
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

class LiveDownload : public TransferScratch
{
protected:
    void SetUp() override
    {
        TransferScratch::SetUp();
        call_ = zymtest::LiveCall();
        bucket_ = zymtest::UniqueBucket("dl");
        CZymRet reply;
        ASSERT_TRUE(CreateBucket(call_, bucket_, reply));
        ASSERT_TRUE(database_.Open(Path("transdb.db"), true));
    }

    // Puts the object; returns its ETag (the MD5 of the bytes, lower case).
    std::string Put(const std::string& key, const std::string& body)
    {
        CZymRet reply;
        EXPECT_TRUE(PutObject(call_, bucket_, key, body, {}, reply));
        // The ETag is computed here from the body and not read from the service reply.
        return HexLower(Md5(body));
    }

    TransferRow Row(const std::string& key, std::int64_t size, const std::string& etag,
                    const std::string& local)
    {
        TransferRow row;
        // The row's key is the ETag, so the expected digest travels with the row into the task.
        row.key = etag;
        row.host = call_.host;
        row.bucket = bucket_;
        row.object = key;
        row.fullpath = Path(local);
        row.filesize = size;
        row.status = kStatusRunning;
        database_.AddDownload(row);
        return row;
    }

    struct Outcome
    {
        TaskResult result;
        std::int64_t bytesDone = 0;
        std::int64_t offset = 0;
    };

    Outcome Download(const TransferRow& row, TaskSettings settings = {},
                     std::shared_ptr<TaskStop> stop = std::make_shared<TaskStop>(),
                     RateLimiter* limit = nullptr)
    {
        auto progress = std::make_shared<TaskProgress>();
        // Every row is served through the fixture's one call, and each text lookup just prefixes
        // "text of " to the word.
        TransferContext context{database_,
                                log_,
                                [this](const TransferRow&) { return call_; },
                                [](std::string_view word) { return "text of " + std::string(word); },
                                nullptr,
                                stop,
                                progress,
                                settings,
                                "",
                                limit,
                                nullptr};
        TaskResult result = MakeDownloadTask(row, std::move(context))->Run();
        // The counters are read only after Run returns, so they show the task's final totals.
        return {result, progress->bytesDone.load(), progress->offset.load()};
    }

    std::int64_t StoredOffsetOf(const std::string& path)
    {
        const auto row = testing::DownloadRowOf(database_, path);
        // -1 marks a path with no download row, which no real offset takes.
        return row ? row->offset : -1;
    }

    int StatusOf(const std::string& path)
    {
        const auto row = testing::DownloadRowOf(database_, path);
        return row ? row->status : -1;
    }

    // No file of the download is left beside the target.
    bool NoTempFiles(const std::string& fullpath)
    {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(fullpath).parent_path())) {
            // rfind starting at 0 is a prefix test: any name that begins with the target path plus
            // the suffix counts as left over.
            if (entry.path().string().rfind(fullpath + kDownloadSuffix, 0) == 0) {
                return false;
            }
        }
        return true;
    }

    // The clock is declared before log_ because log_ is built from it.
    ManualClock logClock_{0};
    Log log_{logClock_};
    ServiceCall call_;
    std::string bucket_;
    CTransDatabase database_;
};

} // namespace zym::testing
