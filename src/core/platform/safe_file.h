#pragma once
// The one way the program replaces a small file it owns (settings, key file, download progress
// records, upload part-info records, the update package): the bytes go to a scratch file beside
// the target, are synced as asked, the scratch file is renamed over the target and the folder is
// synced, so a crash or a power cut leaves the old file or the whole new one, never a mix or an
// empty name.
#include "platform/unique_fd.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace zym {

enum class FileSync
{
    None, // a kill loses nothing (the kernel has the bytes); a power cut may
    Data, // fdatasync: the bytes and the size survive a power cut
    Full, // fsync: also every other attribute
};

struct SafeWrite
{
    FileSync sync = FileSync::Data;
    mode_t mode = 0600;
    // The scratch file's full path; empty picks a fresh unique name beside the target.
    std::string scratch;
};

// Replaces path's contents with bytes. 0, or the errno of the step that failed (the scratch
// file is then removed and the target is as it was).
int ReplaceFileSafely(const std::string& path, std::string_view bytes, const SafeWrite& how = {});

// The end of the same sequence for a scratch file the caller filled through fd: sync as asked,
// close, rename onto path, sync the folder. 0 or errno; the scratch file is removed on failure.
int CommitScratchFile(UniqueFd fd, const std::string& scratch, const std::string& path, FileSync sync);

// Makes a rename or a new name in path's folder survive a power cut. 0 or errno.
int SyncFolderOf(const std::string& path);

// fdatasync/fsync of an open file as asked; 0 or errno.
int SyncFile(int fd, FileSync sync);

} // namespace zym
