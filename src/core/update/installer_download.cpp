/*
 * Downloads an offered update package into a scratch file, checks it against the offer and only
 * then gives it its final name. DownloadInstaller creates the scratch file, streams the transfer
 * into it while ProgressRelay passes each written block to the caller's events, closes it, and
 * then runs MatchesOffer. MatchesOffer checks the file's type, owner and permissions, then its
 * size, then the SHA-1 that FileSha1 computes. Any failure once the scratch file exists removes
 * it, and the result's outcome stays at its default, Failed.
 */
#include "update/installer_download.h"

#include "platform/safe_file.h"
#include "service/download_to_file.h"
#include "update/update_request.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zym {
namespace {

struct FileCloser
{
    // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string Lower(std::string text)
{
    // Each char goes through unsigned char first, because std::tolower is undefined for negative
    // values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Adapts the downloader's per-block callback to the installer events; with a null events pointer,
// progress is dropped.
class ProgressRelay : public DownloadProgress
{
public:
    explicit ProgressRelay(InstallerDownloadEvents* events) : events_(events) {}
    void OnBlockWritten(std::int64_t bytes) override
    {
        if (events_) {
            events_->OnProgress(bytes);
        }
    }

private:
    InstallerDownloadEvents* events_;
};

} // namespace

std::string InstallerPath(const std::string& tempFolder, const std::string& version)
{
    return tempFolder + "/Zym_Update_" + version + ".deb";
}

std::string FileSha1(const std::string& path)
{
    // The "e" in the mode is a glibc flag that opens the descriptor close-on-exec.
    FilePtr file(std::fopen(path.c_str(), "rbe"));
    if (!file) {
        return {};
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) {
        return {};
    }
    std::string block(1048576, '\0');
    for (;;) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), file.get());
        if (n > 0 && EVP_DigestUpdate(ctx.get(), block.data(), n) != 1) {
            return {};
        }
        // A short read means end of file or an error, and ferror below tells them apart. A 2.5 MiB
        // file is read as 1 MiB, 1 MiB and 0.5 MiB; a file of exactly 2 MiB needs a third read
        // that returns 0.
        if (n < block.size()) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        return {};
    }
    // Each digest byte becomes two hex digits, high nibble first: 0xA7 gives "a7". SHA-1's 20
    // bytes give 40 digits.
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool MatchesOffer(const std::string& path, const VersionOffer& offer)
{
    // Only a plain file this user made and nobody else may change: a link, or a file another
    // local user planted or can rewrite between this check and the installer, is not trusted
    // (whatever its bytes are now).
    struct stat st
    {
    };
    // lstat does not follow links, so a symbolic link fails S_ISREG here.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return false;
    }
    // A size of 0 or less means the offer announced none, and only the hash is compared.
    if (offer.fileSize > 0 && st.st_size != offer.fileSize) {
        return false;
    }
    const std::string actual = FileSha1(path);
    // The hash comparison ignores case. A read failure never matches, even when the offer's hash
    // is empty.
    return !actual.empty() && actual == Lower(offer.fileHash);
}

InstallerDownloadResult DownloadInstaller(const VersionOffer& offer, const std::string& tempFolder,
                                          InstallerDownloadEvents* events, const std::atomic<bool>* cancel)
{
    InstallerDownloadResult result;
    // EACCES stands in for errno, since no system call has failed yet.
    if (tempFolder.empty()) { // no private folder could be made
        result.outcome = InstallerDownloadResult::Outcome::TempFileFailed;
        result.errorCode = EACCES;
        return result;
    }
    const std::string final = InstallerPath(tempFolder, offer.version);
    const std::string temp = final + ".tmp";
    ::unlink(temp.c_str()); // an old one, or a link another user left there
    // O_EXCL makes the open fail when anything, a link included, has taken the name since the
    // unlink, so bytes only go into a file this call created. Mode 0600 keeps it to the owner.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        result.outcome = InstallerDownloadResult::Outcome::TempFileFailed;
        result.errorCode = errno;
        return result;
    }
    // Once fdopen succeeds, the stream owns the descriptor. On failure the descriptor is still
    // open and is closed by hand.
    FilePtr file(::fdopen(fd, "wb"));
    if (!file) {
        result.outcome = InstallerDownloadResult::Outcome::TempFileFailed;
        result.errorCode = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return result;
    }
    ProgressRelay relay(events);
    const bool transferred =
        DownloadToFile(offer.downloadUrl, std::string(kUpdateUserAgent), file.get(), &relay, cancel);
    // release() hands the stream to this fclose so the deleter does not close it a second time.
    // Its result also catches buffered writes that fail on flush.
    const bool closed = std::fclose(file.release()) == 0;
    // The cancel flag is read after the transfer as well, so a cancel that lands at the very end
    // still discards the file.
    if (!transferred || !closed || (cancel && cancel->load()) || !MatchesOffer(temp, offer)) {
        ::unlink(temp.c_str());
        return result;
    }
    // The checked package is synced and then takes its name, so the name never points at a
    // package cut short by a power cut.
    if (CommitScratchFile(UniqueFd(::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)), temp, final,
                          FileSync::Full) != 0) {
        // A nonzero result from the commit leaves the outcome at Failed.
        return result;
    }
    result.outcome = InstallerDownloadResult::Outcome::Ready;
    result.path = final;
    return result;
}

} // namespace zym
