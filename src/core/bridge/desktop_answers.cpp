/*
 * Small pure helpers that the desktop handlers call before and after the shell does its work. They
 * build JSON answer texts, parse JSON arguments into narrow requests, and screen addresses and
 * paths before they reach the desktop opener. None keeps state, so any order of calls gives the
 * same results.
 */
#include "bridge/desktop_answers.h"

#include "platform/json_text.h"
#include "platform/utf16.h"

#include <algorithm>
#include <cctype>

namespace zym {

// Paths {"a","b"} give {"list":[{"path":"a"},{"path":"b"}]}; commas go only between items.
std::string FileListAnswer(const std::vector<std::string>& paths)
{
    std::string answer = "{\"list\":[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i != 0)
            answer += ',';
        answer += "{\"path\":\"" + JsonEscape(paths[i]) + "\"}";
    }
    return answer + "]}";
}

std::string FolderAnswer(const std::string& path)
{
    return "{\"path\":\"" + JsonEscape(path) + "\"}";
}

std::string StripOuterCharacters(std::string_view text)
{
    // Counted in UTF-16 units so the length matches the page's. "\"ab\"" (4 units) gives ab, while
    // "ab" (2 units) comes back unchanged.
    std::u16string units = ToUtf16(text);
    if (units.size() <= 2)
        return std::string(text);
    return FromUtf16(units.substr(1, units.size() - 2));
}

std::optional<std::string> OpenUrlArgument(std::string_view text)
{
    const auto args = JsonArgs::Parse(text);
    if (!args)
        return std::nullopt;
    return args->Text("url").value_or(std::string());
}

bool IsOpenableAddress(std::string_view address)
{
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme(address.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view rest = address.substr(colon + 1);
    if (scheme == "mailto")
        return !rest.empty();
    // A web address names a host: "http://" and at least one character after it.
    return (scheme == "http" || scheme == "https") && rest.size() > 2 && rest.substr(0, 2) == "//";
}

std::optional<OpenDownloadRequest> OpenDownloadArgument(std::string_view text)
{
    const auto args = JsonArgs::Parse(text);
    if (!args)
        return std::nullopt;
    auto path = args->Text("path");
    if (!path || path->empty())
        return std::nullopt;
    // Any nonzero "folder" number asks for the folder; a missing one means the file itself.
    return OpenDownloadRequest{std::move(*path), args->Int("folder").value_or(0) != 0};
}

bool IsPlainLocalPath(std::string_view path)
{
    // The size check excludes "/" alone; rejecting a trailing "/" here means the last part is
    // never empty.
    if (path.size() < 2 || path.front() != '/' || path.back() == '/')
        return false;
    if (std::any_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return false;
    std::size_t start = 1;
    // "/a/b" checks "a" (start 1, end 2), then "b" (start 3, end 4); start 5 ends the loop.
    // "/a//b" fails on its empty part.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string SaveFolderAnswer(const std::string& folder, bool ask)
{
    return "{\"path\":\"" + JsonEscape(FolderWithSlash(folder)) + "\",\"ask\":" + (ask ? "1" : "0") + "}";
}

bool FolderChoiceArgument(std::string_view text)
{
    const auto args = JsonArgs::Parse(text);
    // A missing member or any value other than 1, such as 2, means the upload choice.
    return args && args->Int("folder") == 1;
}

std::optional<bool> SaveFolderAskArgument(std::string_view text)
{
    const auto args = JsonArgs::Parse(text);
    if (!args)
        return std::nullopt;
    const auto ask = args->Int("ask");
    // Only 0 or 1 is accepted: {"ask":2} or {"ask":"1"} gives nullopt.
    if (!ask || (*ask != 0 && *ask != 1))
        return std::nullopt;
    return *ask == 1;
}

std::string FolderWithSlash(std::string path)
{
    // "/dl" becomes "/dl/"; "" becomes "/".
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string FolderOfPath(std::string path)
{
    // "/home/u/" is trimmed to "/home/u", so the result is "/home"; "/x" gives "/", and "/" stays
    // "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace zym
