// zym login: a named profile with the key pair, read from the terminal or standard input.
#include "app/settings_store.h"
#include "cli_context.h"
#include "commands.h"
#include "profiles.h"
#include "service/service_host.h"
#include "service_extra.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace zym::cli {

namespace {

// One line from standard input; on a terminal with the prompt on standard error and, for a
// secret, without echo.
bool ReadLine(const std::string& prompt, bool secret, std::string& line)
{
    // Prompts only on a terminal. Piped input is read silently with echo untouched, so a script
    // can feed the key id, secret and location as lines.
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt.c_str());
        std::fflush(stderr);
        // Echo is turned off only when the current settings could be read.
        if (secret && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    // getline fails at end of input, which makes the whole read fail even if part of a line was
    // read.
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    if (terminal && secret) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // With echo off, the user's Enter was not shown, so the newline is written here.
        std::fprintf(stderr, "\n");
    }
    // Strips trailing carriage returns, newlines and spaces: "abc \r" becomes "abc". Leading
    // spaces are kept. A line that is empty after trimming counts as not given.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
    }
    return ok && !line.empty();
}

// A signed listing of the location's buckets, as the desktop program's log-in checks a key pair.
bool KeysWork(const Profile& profile, std::string& error)
{
    // Builds a context by hand from the profile, not through LoadContext, so the keys just typed
    // are tested before anything is saved.
    Context context;
    context.keys = {profile.accessKeyId, profile.secret};
    context.location = profile.location;
    // A profile without its own endpoint is tested against the desktop program's service domain
    // setting.
    context.domainSuffix =
        ServiceDomainSuffix(profile.endpoint.empty() ? SettingsStore().ServiceDomain() : profile.endpoint);
    std::vector<BucketEntry> buckets;
    if (!ListBuckets(context.LocationCall(), buckets, error)) {
        // The original error is kept after the prefix so the cause still shows.
        error = "the service refused it or could not be reached: " + error;
        return false;
    }
    return true;
}

} // namespace

int CmdLogin(const Args& args, Output& out)
{
    if (!args.operands.empty()) {
        return UsageError("login",
                          "zym login takes no operands (the secret is never given on the command line)");
    }
    // Without --profile the login writes the "default" profile.
    const std::string name = args.Value("--profile", "default");
    Profile profile;
    // --location wins over ZYM_LOCATION. If both are absent the location stays empty and is asked
    // for after the secret.
    profile.location =
        args.Value("--location", std::getenv("ZYM_LOCATION") ? std::getenv("ZYM_LOCATION") : "");
    profile.endpoint = EndpointFromOptions(args);
    profile.accessKeyId = args.Value("--access-key-id");
    // The key id is prompted for only when no option gave it. The secret is always read from
    // input. When piped, the lines must come in the order key id, secret, location.
    if (profile.accessKeyId.empty() && !ReadLine("Access key id: ", false, profile.accessKeyId)) {
        out.Error("no access key id given");
        return kExitUsage;
    }
    if (!ReadLine("Secret access key: ", true, profile.secret)) {
        out.Error("no secret access key given");
        return kExitUsage;
    }
    if (profile.location.empty() && !ReadLine("Location: ", false, profile.location)) {
        out.Error("no location given");
        return kExitUsage;
    }
    std::string error;
    // --no-check skips the service call; the profile is then saved without any test.
    if (!args.Has("--no-check") && !KeysWork(profile, error)) {
        out.Error(
            "the key pair was not saved: " + error +
            " (check the key id, the secret and the location; --no-check saves without asking the service)");
        return kExitFailed;
    }
    // Reached only after the check passed or was skipped, so a refused key pair leaves the stored
    // profiles untouched.
    if (!SaveProfile(name, profile, error)) {
        out.Error(error);
        return kExitFailed;
    }
    // Reports the key id but not the secret.
    out.Emit("login", "saved profile \"" + name + "\" in " + ProfilesPath(),
             {{"profile", name}, {"path", ProfilesPath()}, {"access_key_id", profile.accessKeyId}});
    return kExitOk;
}

} // namespace zym::cli
