#pragma once
// One download: the object's bytes go straight to their offsets in the data file
// (target + ".zymdownload", sized to the object up front) over up to peerMax connections, each
// on its own thread taking the next free block in file order until none is left. The progress file records
// the stored ranges (written after the data, at most every 1.5 s and whenever the task ends), so a restart
// fetches only what it does not record. When every byte is stored the MD5 of the file is checked against a
// plain-MD5 ETag (hashed by a thread of its own that follows the stored prefix while the bytes arrive,
// reading them back from the file's cache), and the data file is renamed onto the target.
#include "platform/unique_fd.h"
#include "transfer/download_peer.h"
#include "transfer/md5_stream.h"
#include "transfer/range_list.h"
#include "transfer/transfer_task.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zym {

class CDownloadTask : public TransferTask, private PieceSink
{
public:
    // A connection failing this many times at one offset fails the download.
    static constexpr int kMaxFailuresAtOffset = 5;
    static constexpr std::chrono::milliseconds kSaveInterval{1500};
    // The hashing thread takes the stored prefix in steps of at least this many bytes.
    // How often one run starts over because the object changed on the service meanwhile.
    static constexpr int kMaxVersionChanges = 3;
    static constexpr int kVersionReadAttempts = 8;
    static constexpr std::int64_t kHashStep = std::int64_t{1024} * 1024;

    CDownloadTask(const TransferRow& row, TransferContext context);
    TaskResult Run() override;

private:
    TaskResult CreateEmptyOrFolder();
    // One pass of the connections (and the hashing) over what is not stored yet.
    void RunConnections();
    // The object changed on the service: the row takes its new version and everything stored
    // is dropped. False (with the reason) when the new version cannot be read.
    bool TakeNewVersion(std::string& error);
    // Opens the data file and loads the progress file; false with the reason's text.
    bool Prepare(std::string& error);
    void Connection();
    TaskResult Complete();
    TaskResult Fail(int code, const std::string& text);
    TaskResult Stopped();
    // Writes the progress file when `force` or when the interval has passed since the last write.
    void SaveProgress(bool force);
    // The hashing thread: reads and hashes the stored prefix as it grows, until every byte is
    // hashed or the task is abandoned; after FinishHash it hashes what is stored and ends.
    void Hasher();
    void FinishHash();
    // Hashes the data file's bytes up to `target` through `buffer`; false on a read error.
    bool HashFromFile(std::int64_t target, char* buffer);
    // With one connection, on its thread: hashes up to `target`, taking the bytes of `piece`
    // from `data` (just written) and any others from the file.
    void HashInline(const ByteRange* piece, const char* data, std::int64_t target);
    std::string Prompt(std::string_view word) const;

    // PieceSink, called by the connections.
    bool Store(ByteRange piece, const char* data, std::string& errorText) override;
    void Received(std::int64_t bytes) override;
    bool Abandoned() const override;
    RateLimiter* Limit() const override { return context_.rateLimit; }

    TransferRow row_;
    TransferContext context_;
    std::int64_t blockSize_;
    bool verify_;
    UniqueFd data_;

    mutable std::mutex rangesLock_; // stored_, remaining_, failures_, lastError, active_, failed_
    RangeList stored_;
    RangeList remaining_;
    std::map<std::uint32_t, int> failures_;
    int lastErrorCode_ = 0;
    std::string lastErrorText_;
    int active_ = 0;
    std::atomic<bool> failed_{false};
    std::atomic<bool> changed_{false}; // a connection was told the object is another version
    std::atomic<bool> complete_{false};

    std::mutex writeLock_; // one write to the data file at a time
    // Every this many bytes written, their write-out to the disk is started (see Store).
    static constexpr std::int64_t kFlushBehind = std::int64_t{32} << 20;
    std::int64_t unflushed_ = 0; // bytes written since the last flush-behind (under writeLock_)
    std::mutex saveLock_;        // one progress write at a time, newest record last
    Clock::Instant lastSave_;

    // The hashing thread's: hashedUpTo_ is read by the task once that thread has ended.
    std::mutex hashLock_;
    std::condition_variable hashWake_; // the prefix grew, or the connections have ended
    bool connectionsDone_ = false;     // under hashLock_
    std::int64_t hashTarget_ = 0;      // under hashLock_: the stored prefix's end as last seen
    std::int64_t hashWakeAt_ = 0;      // under hashLock_: the prefix end that wakes the hashing thread
    int hashError_ = 0;                // errno of a failed read of the data file
    Md5Stream md5_;
    std::int64_t hashedUpTo_ = 0;
    std::jthread hasher_;
    std::unique_ptr<char[]> inlineBuffer_; // one connection's reads of earlier bytes
};

TransferTaskPtr MakeDownloadTask(const TransferRow& row, TransferContext context);

} // namespace zym
