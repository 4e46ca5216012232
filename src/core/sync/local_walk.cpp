/*
 * Walks a local folder tree depth first and returns one regular file per Next call, in sorted key
 * order. Enter reads and sorts one folder's names into a Frame pushed on stack_ and records its
 * device and inode in onPath_, so a link back to an enclosing folder is not entered; Next pops a
 * frame once its names run out. A path that cannot be read is added to problems_ and the walk goes
 * on. A root that is a regular file gives a single entry with an empty key.
 */
#include "sync/local_walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace zym {

namespace {

LocalEntry EntryOf(std::string key, std::string path, const struct stat& st)
{
    LocalEntry e;
    e.key = std::move(key);
    e.path = std::move(path);
    e.size = static_cast<std::int64_t>(st.st_size);
    e.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    // Whole seconds times 10^9 plus the nanoseconds: 5 s and 250 ns give 5000000250.
    e.mtimeNs = e.mtime * 1'000'000'000 + static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    e.inode = static_cast<std::uint64_t>(st.st_ino);
    return e;
}

} // namespace

bool IsWorkingFile(std::string_view name)
{
    return name.ends_with(".zymdownload") || name.ends_with(".zymdownload.tmp");
}

struct LocalWalk::Frame
{
    std::string prefix;             // key of the folder with its trailing "/" ("" for the root)
    std::string path;               // the folder on disk
    std::vector<std::string> names; // entries in key order; folders carry a trailing "/"
    std::size_t next = 0;
    std::pair<std::uint64_t, std::uint64_t> id;
};

LocalWalk::LocalWalk(std::string root) : root_(std::move(root))
{
    // Trailing slashes are dropped so joined paths get one separator; a lone "/" is kept.
    while (root_.size() > 1 && root_.back() == '/') {
        root_.pop_back();
    }
}

LocalWalk::~LocalWalk() = default;

bool LocalWalk::Enter(const std::string& prefix, const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) {
        problems_.push_back(path + ": " + std::strerror(errno));
        return false;
    }
    // A folder is known by device and inode, so the same folder reached through a link has the
    // same id.
    const std::pair<std::uint64_t, std::uint64_t> id{st.st_dev, st.st_ino};
    // A link back to a folder we are inside would walk forever.
    if (std::find(onPath_.begin(), onPath_.end(), id) != onPath_.end()) {
        return false;
    }
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        problems_.push_back(path + ": " + std::strerror(errno));
        return false;
    }
    auto frame = std::make_unique<Frame>();
    frame->prefix = prefix;
    frame->path = path;
    frame->id = id;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // For links and unknown types stat follows the target, so a link to a folder is walked as
        // a folder; a name whose stat fails is listed as a file.
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target
            {
            };
            folder = ::stat((path + "/" + name).c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        }
        // The trailing "/" marks folders for Next and takes part in the sort, so "a/" comes after
        // "a.txt" because '.' sorts before '/'.
        frame->names.push_back(folder ? name + "/" : name);
    }
    ::closedir(dir);
    std::sort(frame->names.begin(), frame->names.end());
    // onPath_ and stack_ grow together here and Next pops them together, so onPath_ holds just the
    // folders from the root down to the current one.
    onPath_.push_back(id);
    stack_.push_back(std::move(frame));
    return true;
}

std::optional<LocalEntry> LocalWalk::Next()
{
    if (!started_) {
        started_ = true;
        struct stat st
        {
        };
        if (::stat(root_.c_str(), &st) != 0) {
            problems_.push_back(root_ + ": " + std::strerror(errno));
            return std::nullopt;
        }
        if (S_ISREG(st.st_mode)) {
            return EntryOf("", root_, st);
        }
        // A root folder that cannot be entered leaves stack_ empty, so the walk ends with its
        // problem recorded.
        Enter("", root_);
    }
    while (!stack_.empty()) {
        Frame& top = *stack_.back();
        if (top.next == top.names.size()) {
            onPath_.pop_back();
            stack_.pop_back();
            continue;
        }
        // next moves on before Enter pushes the child frame, so once the child is popped its
        // parent resumes after this folder.
        const std::string name = top.names[top.next++];
        if (name.back() == '/') {
            const std::string bare = name.substr(0, name.size() - 1);
            // A folder Enter refuses, through an error or a loop, is simply skipped.
            Enter(top.prefix + name, top.path + "/" + bare);
            continue;
        }
        // Download working files are never reported as entries.
        if (IsWorkingFile(name)) {
            continue;
        }
        const std::string path = top.path + "/" + name;
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) != 0) {
            problems_.push_back(path + ": " + std::strerror(errno));
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            continue; // sockets, devices, dangling links
        }
        return EntryOf(top.prefix + name, path, st);
    }
    return std::nullopt;
}

} // namespace zym
