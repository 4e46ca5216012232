#pragma once
// The files below a local folder, one at a time, in the byte order of their keys (the path
// relative to the root with "/" between components), the order a bucket listing comes in. Each
// folder is read when the walk reaches it and its entries sorted on their own: a folder "a" sorts
// as "a/", so "a-b" comes before everything inside "a". Memory holds only the folders on the way
// down to the current file, never the whole tree.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zym {

// The engine's files beside a download in progress (the data and the progress file): never
// part of a tree, neither sent nor counted as gone.
bool IsWorkingFile(std::string_view name);

struct LocalEntry
{
    std::string key;  // relative to the root, "/"-separated
    std::string path; // root + "/" + key
    std::int64_t size = 0;
    std::int64_t mtime = 0; // seconds since 1970
    // What a checksum kept for the file is valid for (sync/md5_cache.h).
    std::int64_t mtimeNs = 0;
    std::uint64_t inode = 0;
};

class LocalWalk
{
public:
    // root: a folder, or a single file (which is then the one entry, with key "").
    explicit LocalWalk(std::string root);
    ~LocalWalk();
    LocalWalk(const LocalWalk&) = delete;
    LocalWalk& operator=(const LocalWalk&) = delete;

    // The next regular file (links followed once per real folder); nullopt at the end.
    std::optional<LocalEntry> Next();
    // Paths that could not be read (a folder without permission), with the reason.
    const std::vector<std::string>& Problems() const { return problems_; }

private:
    struct Frame;
    bool Enter(const std::string& prefix, const std::string& path);

    std::string root_;
    std::vector<std::unique_ptr<Frame>> stack_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> onPath_; // device, inode of the open folders
    std::vector<std::string> problems_;
    bool started_ = false;
};

} // namespace zym
