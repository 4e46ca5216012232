/*
 * Builds the program's folder paths from XDG and HOME variables. Each unset or empty variable is
 * replaced by its usual default under HOME, and HOME itself falls back to /tmp. The runtime and
 * private cache lookups check ownership and permissions before handing a folder out; when they
 * refuse, they return empty with the reasons in why.
 */
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zym {
namespace {

// An empty variable counts as unset, so HOME= still yields the fallback.
std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? std::string(v) : fallback;
}

std::string Home()
{
    return EnvOr("HOME", "/tmp");
}

} // namespace

std::string ConfigFolder()
{
    return EnvOr("XDG_CONFIG_HOME", Home() + "/.config") + "/ZymClient";
}

std::string DataFolder()
{
    return EnvOr("XDG_DATA_HOME", Home() + "/.local/share") + "/ZYMClient";
}

std::string TempFolder()
{
    std::string t = EnvOr("TMPDIR", "/tmp");
    // Trailing slashes are dropped but a lone "/" is kept, so "/var/tmp//" becomes "/var/tmp".
    while (t.size() > 1 && t.back() == '/') {
        t.pop_back();
    }
    return t;
}

std::string RuntimeFolder(std::string& why)
{
    why.clear();
    struct stat st
    {
    };
    // The variable is used only when it is absolute, names an existing folder owned by the
    // effective user, and is not writable by group or others.
    const std::string runtime = EnvOr("XDG_RUNTIME_DIR", "");
    if (!runtime.empty()) {
        if (runtime.front() == '/' && ::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
            return runtime;
        }
        // why is appended to below, so a final failure lists both the refused variable and the
        // fallback's problem.
        why = "XDG_RUNTIME_DIR " + runtime + " is no private folder of this user; ";
    }
    // Another user may have made this name first: it is used only when it is ours and closed.
    const std::string own = TempFolder() + "/zymclient-" + std::to_string(::geteuid());
    // EEXIST is accepted because the folder may already exist. The lstat below then decides
    // whether that existing entry is acceptable.
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        why += own + ": " + std::strerror(errno);
        return {};
    }
    // lstat does not follow links, so a symlink at this name is refused. The permission bits must
    // be exactly 0700.
    if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 07777) != 0700) {
        why += own + " is not a folder of this user with mode 0700";
        return {};
    }
    return own;
}

std::string PrivateCacheFolder(std::string& why)
{
    const std::string parent = EnvOr("XDG_CACHE_HOME", Home() + "/.cache") + "/ZYMClient";
    const std::string own = parent + "/update";
    struct stat st
    {
    };
    std::error_code ec;
    // The error code is ignored, so a parent that could not be made shows up as the mkdir failure
    // below.
    std::filesystem::create_directories(parent, ec);
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        why = own + ": " + std::strerror(errno);
    } else if (::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
               (st.st_mode & 077) == 0) {
        return own;
    } else {
        why = own + " is not a folder of this user with mode 0700";
    }
    // Any refusal falls back to the runtime folder. why keeps the cache reason even when that
    // fallback succeeds, and gains the runtime reason only if it fails too.
    std::string runtimeWhy;
    std::string runtime = RuntimeFolder(runtimeWhy);
    if (runtime.empty()) {
        why += "; " + runtimeWhy;
    }
    return runtime;
}

bool MakeFolders(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Success is judged by the result, not by create_directories' error, so a folder that already
    // existed counts as made.
    return std::filesystem::is_directory(path, ec);
}

} // namespace zym
