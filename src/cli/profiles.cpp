/*
 * Reads and writes the profiles file. ReadWhole loads its bytes and mode, ParseProfiles turns the
 * sectioned text into a map by profile name, and FormatProfiles turns a map back into text.
 * ReadProfile refuses a file with any group or other permission bit set, then looks up one
 * profile. SaveProfile re-reads the whole file, replaces one entry, and writes every profile to a
 * temporary file that a rename puts in place. Comments and unknown keys are not carried over into
 * the rewritten file.
 */
#include "profiles.h"

#include "platform/folders.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zym::cli {

namespace {

std::string Trim(const std::string& text)
{
    // Only spaces, tabs and carriage returns are stripped, so CRLF line ends parse like LF; an
    // all-blank line becomes empty.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Appends the file to `text` and fills `st` from the open descriptor, so the mode checked later
// belongs to the file that was read. False when open, fstat or any read fails.
bool ReadWhole(const std::string& path, std::string& text, struct stat& st)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        return false;
    }
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    // The loop ends on 0 (end of file) or -1 (error); only the first counts as success.
    return got == 0;
}

} // namespace

std::string ProfilesPath()
{
    return ConfigFolder() + "/zym/profiles";
}

std::map<std::string, Profile> ParseProfiles(const std::string& text)
{
    std::map<std::string, Profile> out;
    std::istringstream in(text);
    std::string line;
    // Lines before the first section header have no profile to belong to and are skipped.
    Profile* current = nullptr;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // operator[] reuses an existing entry, so a repeated [name] adds to or overrides the
        // earlier keys; "[]" names a profile with an empty name.
        if (line.front() == '[' && line.back() == ']') {
            current = &out[Trim(line.substr(1, line.size() - 2))];
            continue;
        }
        // Splits at the first '=', so a value may contain '=': "endpoint = a=b" gives the value
        // "a=b".
        const auto equals = line.find('=');
        if (current == nullptr || equals == std::string::npos) {
            continue;
        }
        const std::string name = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (name == "access_key_id") {
            current->accessKeyId = value;
        } else if (name == "secret_access_key") {
            current->secret = value;
        } else if (name == "location") {
            current->location = value;
        } else if (name == "endpoint") {
            current->endpoint = value;
        }
    }
    return out;
}

// Sections come out in the map's sorted name order, each followed by a blank line; location and
// endpoint lines are written only when non-empty.
std::string FormatProfiles(const std::map<std::string, Profile>& profiles)
{
    std::string text;
    for (const auto& [name, p] : profiles) {
        text += "[" + name + "]\n";
        text += "access_key_id = " + p.accessKeyId + "\n";
        text += "secret_access_key = " + p.secret + "\n";
        if (!p.location.empty()) {
            text += "location = " + p.location + "\n";
        }
        if (!p.endpoint.empty()) {
            text += "endpoint = " + p.endpoint + "\n";
        }
        text += "\n";
    }
    return text;
}

std::optional<Profile> ReadProfile(const std::string& name, std::string& error)
{
    const std::string path = ProfilesPath();
    std::string text;
    struct stat st
    {
    };
    // errno still holds the cause from the open, fstat or read that failed.
    if (!ReadWhole(path, text, st)) {
        error = "no profile \"" + name + "\": " + path + " cannot be read (" + std::strerror(errno) +
                "); run `zym login`";
        return std::nullopt;
    }
    // Any group or other bit refuses the file, even read-only ones. Mode 0640 prints as "640".
    if ((st.st_mode & 077) != 0) {
        std::ostringstream mode;
        mode << std::oct << (st.st_mode & 0777);
        error = path + " may be read by others (mode " + mode.str() + "); make it 0600 (chmod 600)";
        return std::nullopt;
    }
    auto profiles = ParseProfiles(text);
    const auto it = profiles.find(name);
    // A section without an access key id counts as no profile.
    if (it == profiles.end() || it->second.accessKeyId.empty()) {
        error = "no profile \"" + name + "\" in " + path + "; run `zym login --profile " + name + "`";
        return std::nullopt;
    }
    return it->second;
}

bool SaveProfile(const std::string& name, const Profile& profile, std::string& error)
{
    const std::string path = ProfilesPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!MakeFolders(folder)) {
        error = "cannot create " + folder;
        return false;
    }
    std::string text;
    struct stat st
    {
    };
    std::map<std::string, Profile> profiles;
    // An absent or unreadable file starts from an empty map; the old file's mode is not checked
    // here.
    if (ReadWhole(path, text, st)) {
        profiles = ParseProfiles(text);
    }
    profiles[name] = profile;
    const std::string temp = path + ".tmp";
    ::unlink(temp.c_str());
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    const std::string out = FormatProfiles(profiles);
    // fsync comes before rename so the new name points at written data. On any failure the
    // temporary file is removed and the old profiles file is left as it was.
    if (!WriteAll(fd.get(), out) || ::fsync(fd.get()) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace zym::cli
