#include "transfer/download_task.h"

#include "app/log.h"
#include "platform/safe_file.h"
#include "platform/thread_signal_stack.h"
#include "platform/thread_start.h"
#include "store/trans_database.h"
#include "transfer/block_picker.h"
#include "transfer/download_files.h"
#include "transfer/failure_words.h"
#include "transfer/object_version.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zym {

namespace {

std::string ErrnoText(int error)
{
    // A failure with no cause recorded is still a failure, never "Success".
    return std::strerror(error != 0 ? error : EIO);
}

// Reserves the object's size on disk, so a full disk shows at the start and not mid-way;
// file systems without reservation get a file of the right length instead.
int Preallocate(int fd, std::int64_t size)
{
    if (::fallocate(fd, 0, 0, size) == 0) {
        return 0;
    }
    if (errno == EOPNOTSUPP || errno == ENOSYS) {
        return ::ftruncate(fd, size) == 0 ? 0 : errno;
    }
    return errno;
}

bool WriteAt(int fd, const char* data, std::int64_t size, std::int64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// How much lower than the task the connection threads of a checked download run. The hash of
// the growing prefix is the slower stage (about 600 MB/s) and the download ends only when it
// does: on two cores shared with the connections (and on loopback, the server) it then gets a
// core first, and the connections take the rest, which is enough to stay ahead of it. Measured
// on a 4 GiB download: 1.01-1.10 times md5sum's time, against 1.17-1.62 at the same priority.
// Threads may always lower their own priority; the task's own thread is never lowered, as the
// pool runs other tasks on it later.
constexpr int kConnectionNiceness = 10;

void YieldToTheHash()
{
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), std::min(now + kConnectionNiceness, 19));
    }
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

CDownloadTask::CDownloadTask(const TransferRow& row, TransferContext context)
    : row_(row), context_(std::move(context)),
      blockSize_(context_.settings.blockSize > 0 ? context_.settings.blockSize : BlockSizeFor(row.filesize)),
      verify_(context_.settings.verifyDownloads && IsPlainMd5(row.key))
{}

std::string CDownloadTask::Prompt(std::string_view word) const
{
    std::string text = context_.promptText ? context_.promptText(word) : std::string();
    return text.empty() ? std::string(word) : text;
}

TaskResult CDownloadTask::Run()
{
    context_.progress->startTime.store(context_.clock.get().Seconds());
    for (int changes = 0;; ++changes) {
        if (row_.filesize <= 0) {
            return CreateEmptyOrFolder();
        }
        std::string error;
        if (!Prepare(error)) {
            return Fail(3, error);
        }
        RunConnections();
        if (context_.stop->Requested()) {
            return Stopped();
        }
        if (!changed_) {
            break;
        }
        if (changes + 1 >= kMaxVersionChanges) {
            return Fail(7, Prompt("DownloadChangedError"));
        }
        if (!TakeNewVersion(error)) {
            return Fail(7, error);
        }
    }
    if (failed_) {
        return Fail(lastErrorCode_, lastErrorText_);
    }
    bool covered = false;
    {
        std::lock_guard g(rangesLock_);
        covered = stored_.Total() == row_.filesize;
    }
    return covered ? Complete()
                   : Fail(lastErrorCode_, lastErrorText_.empty() ? "curl error" : lastErrorText_);
}

bool CDownloadTask::TakeNewVersion(std::string& error)
{
    // The version read meets the same passing faults as any request (a reset, a 503): it is tried
    // again as the connections' requests are, and only a lasting failure ends the run.
    std::optional<ObjectVersion> version;
    for (int attempt = 0; attempt < kVersionReadAttempts && !context_.stop->Requested(); ++attempt) {
        if (attempt > 0) {
            context_.clock.get().Sleep(std::chrono::milliseconds(100 * attempt));
        }
        version = ReadObjectVersion(context_.serviceCall(row_), row_.bucket, row_.object);
        if (version) {
            break;
        }
    }
    if (!version) {
        error = Prompt("DownloadChangedError");
        return false;
    }
    std::string etag = version->etag;
    std::erase(etag, '"');
    context_.log.WriteLog("[download][" + row_.bucket + "|" + row_.object +
                              "][the object changed on the service (" + row_.key + ", now " + etag +
                              "); fetched again from the start]",
                          true);
    // What is stored belongs to the old version: none of it may be kept or resumed from.
    data_.reset();
    DeleteTempFiles(row_.fullpath);
    row_.key = etag;
    row_.filesize = version->size;
    context_.database.ChangeDownloadVersion(row_.fullpath, row_.key, row_.filesize);
    blockSize_ = context_.settings.blockSize > 0 ? context_.settings.blockSize : BlockSizeFor(row_.filesize);
    verify_ = context_.settings.verifyDownloads && IsPlainMd5(row_.key);
    {
        std::lock_guard g(rangesLock_);
        stored_.Clear();
        remaining_.Clear();
        failures_.clear();
        lastErrorCode_ = 0;
        lastErrorText_.clear();
        active_ = 0;
        failed_ = false;
        changed_ = false;
    }
    {
        // The hashing thread has ended (FinishHash): its state starts over with the new bytes.
        std::lock_guard h(hashLock_);
        md5_.Restart();
        hashedUpTo_ = 0;
        hashTarget_ = 0;
        hashWakeAt_ = 0;
        hashError_ = 0;
        connectionsDone_ = false;
    }
    context_.progress->offset.store(0);
    return true;
}

void CDownloadTask::RunConnections()
{
    std::int64_t blocks = 0;
    {
        std::lock_guard g(rangesLock_);
        for (const ByteRange& r : remaining_.Intervals()) {
            blocks += r.last / blockSize_ - r.first / blockSize_ + 1;
        }
    }
    int connections =
        static_cast<int>(std::min<std::int64_t>(std::max(1, context_.settings.peerMax), blocks));
    // One connection stores the bytes in file order: it hashes them itself as it writes them
    // (no thread to start and no read back, which counts for small files). Several connections
    // hand the hashing to a thread that follows the prefix they fill together; when the system
    // refuses that thread, one connection does it all.
    std::error_code refused;
    if (verify_ && connections > 1 &&
        !StartThread(
            hasher_,
            [this] {
                ThreadSignalStack signalStack;
                Hasher();
            },
            refused)) {
        connections = 1;
    }
    // A single connection (most small files) runs on the task's own thread, as does the
    // download when the system refuses threads. With the hash on a thread of its own, the
    // connections yield the CPU to it.
    RunOnThreads(
        static_cast<std::size_t>(connections), [this] { Connection(); },
        [this] {
            if (hasher_.joinable()) {
                YieldToTheHash();
            }
        });
    FinishHash();
}

TaskResult CDownloadTask::CreateEmptyOrFolder()
{
    const bool folder = !row_.object.empty() && row_.object.back() == '/';
    std::error_code ec;
    if (folder) {
        std::filesystem::create_directories(row_.fullpath, ec);
        if (!std::filesystem::is_directory(row_.fullpath, ec)) {
            return Fail(3, Prompt("CreateDirError"));
        }
    } else {
        CreateParentFolders(row_.fullpath);
        UniqueFd fd(::open(row_.fullpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd) {
            return Fail(3, Prompt("CreateEmptyError"));
        }
    }
    context_.database.FinishDownload(row_.fullpath, 0);
    context_.progress->offset.store(0);
    return {TaskOutcome::Finished, 0, {}};
}

bool CDownloadTask::Prepare(std::string& error)
{
    if (!CreateParentFolders(row_.fullpath)) {
        error = ErrnoText(errno);
        return false;
    }
    RangeList stored;
    const ProgressRead read = LoadProgressFile(row_.fullpath, stored);
    if (read == ProgressRead::Unreadable) {
        error = ErrnoText(errno);
        return false;
    }
    // A record of bytes past the object's end was not written for this object.
    const bool damaged =
        read == ProgressRead::Damaged || (!stored.Empty() && stored.Intervals().back().last >= row_.filesize);
    if (damaged) {
        stored.Clear();
        SaveProgressFile(row_.fullpath, stored); // so a stop before the first save starts over too
        context_.log.WriteLog("[download][" + row_.fullpath + "][progress file " +
                                  ProgressFilePath(row_.fullpath) + " damaged; fetched again from the start]",
                              true);
    }
    const std::string dataPath = DataFilePath(row_.fullpath);
    struct stat before
    {
    };
    const bool existed = ::stat(dataPath.c_str(), &before) == 0;
    if ((!existed || before.st_size != row_.filesize) && !stored.Empty()) {
        // The record is about a data file that is gone or of another size: it goes from the
        // disk before a new data file is made, so a crash in between cannot leave a record that
        // claims bytes of a new, empty file.
        stored.Clear();
        if (::unlink(ProgressFilePath(row_.fullpath).c_str()) != 0 && errno != ENOENT) {
            error = ErrnoText(errno);
            return false;
        }
    }
    data_.reset(::open(dataPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!data_) {
        error = ErrnoText(errno);
        return false;
    }
    struct stat st
    {
    };
    if (::fstat(data_.get(), &st) != 0) {
        error = ErrnoText(errno);
        return false;
    }
    // The record counts only together with a data file of the object's size: without one (a
    // first start, or a crash between the final rename and the row's update) everything is
    // fetched again.
    if (!existed || st.st_size != row_.filesize) {
        stored.Clear();
        const int result = ::ftruncate(data_.get(), 0) == 0 ? Preallocate(data_.get(), row_.filesize) : errno;
        if (result != 0) {
            error = ErrnoText(result);
            data_.reset();
            ::unlink(dataPath.c_str());
            return false;
        }
    }
    std::lock_guard g(rangesLock_);
    stored_ = stored;
    remaining_.Clear();
    remaining_.Add({0, row_.filesize - 1});
    for (const ByteRange& r : stored_.Intervals()) {
        remaining_.Subtract(r);
    }
    context_.progress->offset.store(stored_.Total());
    hashTarget_ = stored_.PrefixEnd(); // resumed bytes are hashed from the file first
    // The first record is due one interval into the run, like every later one: a file that
    // arrives within it (most small files) costs one sync at its completion instead of three
    // (data, record, and data again), and a kill before it resumes from the last record.
    lastSave_ = context_.clock.get().Monotonic();
    return true;
}

void CDownloadTask::Connection()
{
    CDownloadPeer peer(*this, context_.handles);
    for (;;) {
        ByteRange range;
        {
            std::lock_guard g(rangesLock_);
            if (Abandoned()) {
                return;
            }
            const auto pick = NextBlock(remaining_, blockSize_);
            if (!pick) {
                return;
            }
            range = *pick;
            remaining_.Subtract(range);
            ++active_;
        }
        const FetchResult result =
            peer.Fetch(context_.serviceCall(row_), row_.bucket, row_.object, range, row_.filesize, row_.key);
        std::lock_guard g(rangesLock_);
        --active_;
        if (result.complete) {
            continue;
        }
        if (result.changed) {
            changed_ = true; // every connection ends; the task starts over on the new version
            continue;
        }
        // Only what was not stored goes back; the connection that failed takes it again.
        if (result.next <= range.last) {
            remaining_.Add({result.next, range.last});
        }
        if (context_.stop->Requested() || failed_) {
            continue;
        }
        context_.log.WriteLog("[ErrorIndex:" + row_.bucket + "|" + row_.object + "][" +
                                  std::to_string(result.next) + "," +
                                  std::to_string(range.last - result.next + 1) + "," +
                                  std::to_string(result.code) + "," + result.text + "]",
                              false);
        lastErrorCode_ = result.code;
        lastErrorText_ = result.text;
        if (++failures_[static_cast<std::uint32_t>(result.next)] > kMaxFailuresAtOffset) {
            failed_ = true;
        }
    }
}

bool CDownloadTask::Store(ByteRange piece, const char* data, std::string& errorText)
{
    bool written = false;
    bool flushBehind = false;
    {
        // One write at a time: the file system takes the file's lock for each buffered write
        // anyway, and connections that wait for it in the kernel spin on it, burning the CPU
        // the hash needs (seen at several seconds of system time per GiB); here they sleep.
        std::lock_guard w(writeLock_);
        written = WriteAt(data_.get(), data, piece.Length(), piece.first);
        unflushed_ += piece.Length();
        if (unflushed_ >= kFlushBehind) {
            unflushed_ = 0;
            flushBehind = true;
        }
    }
    if (flushBehind) {
        // Starts the disk writes of what is stored so far without waiting for them: the sync
        // at the end (and each record's) then finds little left to write, instead of the last
        // 1.5 s worth of bytes (most of a fast download). About 0.4 s less per GiB here.
        ::sync_file_range(data_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    if (!written) {
        errorText = ErrnoText(errno);
        return false;
    }
    std::int64_t prefix = 0;
    {
        std::lock_guard g(rangesLock_);
        stored_.Add(piece);
        prefix = stored_.PrefixEnd();
    }
    if (verify_) {
        std::unique_lock h(hashLock_);
        if (prefix > hashTarget_) {
            hashTarget_ = prefix;
            if (hasher_.joinable()) {
                if (prefix >= hashWakeAt_) {
                    hashWake_.notify_one();
                }
            } else {
                h.unlock();
                HashInline(&piece, data, prefix); // the one connection's thread
            }
        }
    }
    SaveProgress(false);
    return true;
}

void CDownloadTask::Received(std::int64_t bytes)
{
    context_.progress->offset.fetch_add(bytes, std::memory_order_relaxed);
    if (bytes > 0) {
        context_.progress->bytesDone.fetch_add(bytes, std::memory_order_relaxed);
    }
}

bool CDownloadTask::Abandoned() const
{
    return failed_.load(std::memory_order_relaxed) || changed_.load(std::memory_order_relaxed) ||
           context_.stop->Requested();
}

void CDownloadTask::SaveProgress(bool force)
{
    std::unique_lock s(saveLock_, std::defer_lock);
    if (force) {
        s.lock();
    } else if (!s.try_lock()) {
        return; // another connection is writing it right now
    }
    const Clock::Instant now = context_.clock.get().Monotonic();
    if (!force && now - lastSave_ < kSaveInterval) {
        return;
    }
    RangeList copy;
    {
        std::lock_guard g(rangesLock_);
        copy = stored_;
    }
    // The bytes the record claims are on disk before the record is: after a power cut the
    // record never names blocks the disk does not hold.
    if (SyncFile(data_.get(), FileSync::Data) != 0) {
        context_.log.WriteLog("[download][" + DataFilePath(row_.fullpath) +
                                  "][not synced: " + ErrnoText(errno) + "; progress record not written]",
                              true);
    } else if (!SaveProgressFile(row_.fullpath, copy)) {
        context_.log.WriteLog("[download][" + row_.fullpath + "][the progress file " +
                                  ProgressFilePath(row_.fullpath) +
                                  " could not be saved: " + ErrnoText(errno) + "]",
                              true);
    }
    if (force) {
        // The run ends here (stop, failure or completion): the row keeps what is stored.
        context_.database.SaveDownloadOffset(row_.fullpath, copy.Total());
    }
    lastSave_ = now;
}

void CDownloadTask::Hasher()
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[CDownloadPeer::kBufferSize]);
    if (!buffer) {
        hashError_ = ENOMEM;
        return;
    }
    for (;;) {
        std::int64_t target = 0;
        {
            std::unique_lock h(hashLock_);
            // Woken once a step's worth is ready (or at the end), not for every chunk stored.
            hashWakeAt_ = std::min(hashedUpTo_ + kHashStep, row_.filesize);
            hashWake_.wait(h, [this] { return connectionsDone_ || hashTarget_ >= hashWakeAt_; });
            if (connectionsDone_ && Abandoned()) {
                return;
            }
            target = hashTarget_;
            if (hashedUpTo_ >= target) {
                return; // the connections have ended and everything stored is hashed
            }
        }
        if (!HashFromFile(target, buffer.get()) || Abandoned()) {
            return;
        }
    }
}

bool CDownloadTask::HashFromFile(std::int64_t target, char* buffer)
{
    // The bytes were written a moment ago: the read comes from the page cache.
    while (hashedUpTo_ < target && !Abandoned()) {
        const auto size =
            static_cast<size_t>(std::min<std::int64_t>(target - hashedUpTo_, CDownloadPeer::kBufferSize));
        const ssize_t n = ::pread(data_.get(), buffer, size, hashedUpTo_);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            hashError_ = n < 0 ? errno : EIO;
            return false;
        }
        md5_.Update(buffer, static_cast<size_t>(n));
        hashedUpTo_ += n;
    }
    return true;
}

void CDownloadTask::HashInline(const ByteRange* piece, const char* data, std::int64_t target)
{
    if (hashError_ != 0) {
        return;
    }
    // Bytes before the piece (stored by an earlier run) are read back once.
    const std::int64_t before = piece != nullptr ? std::min(piece->first, target) : target;
    if (hashedUpTo_ < before) {
        if (!inlineBuffer_) {
            inlineBuffer_.reset(new (std::nothrow) char[CDownloadPeer::kBufferSize]);
        }
        if (!inlineBuffer_) {
            hashError_ = ENOMEM;
            return;
        }
        if (!HashFromFile(before, inlineBuffer_.get())) {
            return;
        }
    }
    if (piece != nullptr && hashedUpTo_ >= piece->first && hashedUpTo_ <= piece->last) {
        const std::int64_t end = std::min(piece->last + 1, target);
        md5_.Update(data + (hashedUpTo_ - piece->first), static_cast<size_t>(end - hashedUpTo_));
        hashedUpTo_ = end;
    }
    if (hashedUpTo_ < target) {
        HashInline(nullptr, nullptr, target); // stored bytes after the piece
    }
}

void CDownloadTask::FinishHash()
{
    if (!hasher_.joinable()) {
        if (verify_ && !Abandoned()) {
            std::int64_t prefix = 0;
            {
                std::lock_guard g(rangesLock_);
                prefix = stored_.PrefixEnd();
            }
            HashInline(nullptr, nullptr, prefix); // a run that stored nothing new
        }
        return;
    }
    {
        std::lock_guard h(hashLock_);
        connectionsDone_ = true;
    }
    hashWake_.notify_one();
    hasher_.join();
}

TaskResult CDownloadTask::Complete()
{
    // Every byte is stored: one sync of the data file, so that the finished name never points
    // at blocks a power cut lost. No progress record: it goes away with the rename (a kill
    // before that resumes from the last periodic record), and a synced record per file would
    // cost a small-file download three syncs instead of one.
    if (const int synced = SyncFile(data_.get(), FileSync::Data); synced != 0) {
        return Fail(3, ErrnoText(synced));
    }
    if (verify_) {
        const std::string digest = hashedUpTo_ == row_.filesize ? md5_.FinalHex() : std::string();
        if (digest.empty()) {
            return Fail(3, ErrnoText(hashError_ != 0 ? hashError_ : EIO));
        }
        if (digest != Lower(row_.key)) {
            // The bytes are wrong somewhere: none of them may be kept or resumed from.
            data_.reset();
            DeleteTempFiles(row_.fullpath);
            context_.log.WriteLog("[Md5Mismatch:" + row_.bucket + "|" + row_.object + "][" + row_.key + "," +
                                      digest + "]",
                                  true);
            return Fail(7, Prompt("DownloadCheckError"));
        }
    }
    data_.reset();
    if (::rename(DataFilePath(row_.fullpath).c_str(), row_.fullpath.c_str()) != 0) {
        return Fail(1, Prompt("MergerCreateFileError"));
    }
    struct stat st
    {
    };
    if (::stat(row_.fullpath.c_str(), &st) != 0 || st.st_size != row_.filesize) {
        return Fail(7, Prompt("MergerFileSizeError"));
    }
    context_.database.FinishDownload(row_.fullpath, row_.filesize);
    ::unlink(ProgressFilePath(row_.fullpath).c_str());
    context_.progress->offset.store(row_.filesize);
    return {TaskOutcome::Finished, 0, {}};
}

TaskResult CDownloadTask::Fail(int code, const std::string& text)
{
    if (context_.stop->Requested()) {
        return Stopped();
    }
    if (data_) {
        SaveProgress(true);
        data_.reset();
    }
    const std::string words = FailureWords(code, text, context_.promptText);
    context_.log.WriteLog("[TaskError:" + row_.bucket + "|" + row_.object + "][" + std::to_string(code) +
                              "," + words + "]",
                          true);
    context_.database.FailDownload(row_.fullpath, code, words);
    return {TaskOutcome::Failed, code, words};
}

TaskResult CDownloadTask::Stopped()
{
    if (context_.stop->Discard()) {
        data_.reset();
        DeleteTempFiles(row_.fullpath);
    } else if (data_) {
        SaveProgress(true);
        data_.reset();
    }
    return {TaskOutcome::Stopped, 0, {}};
}

TransferTaskPtr MakeDownloadTask(const TransferRow& row, TransferContext context)
{
    return std::make_unique<CDownloadTask>(row, std::move(context));
}

} // namespace zym
