#pragma once
// Named profiles of the command line: one file, "<config folder>/zym/profiles", mode 0600, in
// sections:
//   [name]
//   access_key_id = ...
//   secret_access_key = ...
//   location = ...
//   endpoint = ...        (optional: the service domain, e.g. zym.localhost:8080)
// Written only by `zym login` (temporary file with mode 0600, then a rename); read by every
// command that needs keys. A file that others may read is refused, as ssh refuses a key.
#include <map>
#include <optional>
#include <string>

namespace zym::cli {

struct Profile
{
    std::string accessKeyId;
    std::string secret;
    std::string location;
    std::string endpoint;
};

std::string ProfilesPath();

// Every profile of the file text (unknown lines ignored).
std::map<std::string, Profile> ParseProfiles(const std::string& text);
std::string FormatProfiles(const std::map<std::string, Profile>& profiles);

// The named profile; nullopt with `error` set when the file is missing, open to others, or has
// no such profile.
std::optional<Profile> ReadProfile(const std::string& name, std::string& error);
// Adds or replaces the profile; false with `error` set when the file cannot be written.
bool SaveProfile(const std::string& name, const Profile& profile, std::string& error);

} // namespace zym::cli
