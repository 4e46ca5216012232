#include "transfer/download_files.h"

#include "platform/safe_file.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>

namespace zym {

bool SaveProgressFile(const std::string& fullpath, const RangeList& stored)
{
    const int err = ReplaceFileSafely(ProgressFilePath(fullpath), stored.ToText(),
                                      {FileSync::Data, 0644, ProgressScratchPath(fullpath)});
    errno = err;
    return err == 0;
}

ProgressRead LoadProgressFile(const std::string& fullpath, RangeList& stored)
{
    stored.Clear();
    UniqueFd fd(::open(ProgressFilePath(fullpath).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return errno == ENOENT ? ProgressRead::Missing : ProgressRead::Unreadable;
    }
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return ProgressRead::Unreadable;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    stored = RangeList::FromText(text);
    // The program writes only whole, merged, ascending ranges, so its own text reads back to
    // itself; anything else cannot be trusted to say which bytes are stored.
    if (stored.ToText() != text) {
        stored.Clear();
        return ProgressRead::Damaged;
    }
    return ProgressRead::Loaded;
}

namespace {

// The folder of a target and its name; "." for a bare name.
std::pair<std::string, std::string> FolderAndName(const std::string& fullpath)
{
    const std::filesystem::path target(fullpath);
    std::string folder = target.parent_path().string();
    return {folder.empty() ? "." : folder, target.filename().string()};
}

// Removes the files of `folder` named <one of names> + ".zymdownload." + anything, never folders.
void RemoveSideFiles(const std::string& folder, const std::set<std::string>& names)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string marker = std::string(kDownloadSuffix) + ".";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The marker may occur more than once in a name: try each place it ends a target name.
        bool owned = false;
        for (auto at = name.find(marker); at != std::string::npos && !owned; at = name.find(marker, at + 1)) {
            owned = names.count(name.substr(0, at)) != 0;
        }
        if (!owned) {
            continue;
        }
        const std::string path = folder + "/" + name;
        struct stat st
        {
        };
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
}

} // namespace

void DeleteTempFiles(const std::string& fullpath)
{
    DeleteTempFilesOf({fullpath});
}

void DeleteTempFilesOf(const std::vector<std::string>& fullpaths)
{
    std::map<std::string, std::set<std::string>> byFolder;
    for (const std::string& fullpath : fullpaths) {
        ::unlink(DataFilePath(fullpath).c_str());
        auto [folder, name] = FolderAndName(fullpath);
        byFolder[folder].insert(std::move(name));
    }
    for (const auto& [folder, names] : byFolder) {
        RemoveSideFiles(folder, names);
    }
}

bool CreateParentFolders(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) {
        return true;
    }
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    std::error_code checked;
    if (std::filesystem::is_directory(parent, checked)) {
        return true;
    }
    // The library does not promise errno: the caller's message reads it, and must not say
    // "Success".
    errno = error ? error.value() : (checked ? checked.value() : ENOTDIR);
    return false;
}

} // namespace zym
