#include "platform/safe_file.h"

#include "platform/write_all.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zym {

namespace {

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int Failed(const std::string& scratch)
{
    const int err = errno != 0 ? errno : EIO;
    ::unlink(scratch.c_str());
    return err;
}

} // namespace

int SyncFile(int fd, FileSync sync)
{
    int rc = 0;
    if (sync == FileSync::Data) {
        rc = ::fdatasync(fd);
    } else if (sync == FileSync::Full) {
        rc = ::fsync(fd);
    }
    return rc == 0 ? 0 : errno;
}

int SyncFolderOf(const std::string& path)
{
    UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return errno;
    }
    // Some file systems cannot sync a folder at all (EINVAL); their renames are as safe as
    // they get.
    if (::fsync(folder.get()) != 0 && errno != EINVAL) {
        return errno;
    }
    return 0;
}

int CommitScratchFile(UniqueFd fd, const std::string& scratch, const std::string& path, FileSync sync)
{
    errno = 0;
    if (SyncFile(fd.get(), sync) != 0) {
        return Failed(scratch);
    }
    if (::close(fd.release()) != 0) {
        return Failed(scratch);
    }
    if (::rename(scratch.c_str(), path.c_str()) != 0) {
        return Failed(scratch);
    }
    return sync == FileSync::None ? 0 : SyncFolderOf(path);
}

int ReplaceFileSafely(const std::string& path, std::string_view bytes, const SafeWrite& how)
{
    std::string scratch = how.scratch;
    UniqueFd fd;
    if (scratch.empty()) {
        scratch = path + ".XXXXXX";
        fd.reset(::mkostemp(scratch.data(), O_CLOEXEC));
        if (fd && ::fchmod(fd.get(), how.mode) != 0) {
            return Failed(scratch);
        }
    } else {
        // A scratch file a crash left (or a link put in its place) is removed, never written
        // through: the new one is created fresh.
        ::unlink(scratch.c_str());
        fd.reset(::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, how.mode));
    }
    if (!fd) {
        return errno;
    }
    errno = 0;
    if (!WriteAll(fd.get(), bytes)) {
        return Failed(scratch);
    }
    return CommitScratchFile(std::move(fd), scratch, path, how.sync);
}

} // namespace zym
