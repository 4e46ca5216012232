/*
 * Builds the command line's Context (access keys, location and service domain suffix) from
 * options, environment variables, a key file or a saved profile, and turns it into ServiceCalls.
 * The keys come from the first source that applies: the two environment key variables, then a key
 * file, then a profile. A profile also fills the location and endpoint when the options and
 * environment left them empty. CallFor lists the buckets once per Context and caches each bucket's
 * location to choose the host.
 */
#include "cli_context.h"

#include "app/settings_store.h"
#include "credentials/key_file.h"
#include "platform/machine_id.h"
#include "profiles.h"
#include "service/service_host.h"
#include "service_extra.h"

#include <cstdlib>
#include <cstring>

namespace zym::cli {

namespace {

// An unset variable and an empty one are treated the same, as "".
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// Each failure stage gets its own message: the file cannot be opened, has the wrong size, cannot
// be parsed, or cannot be decrypted with this machine's id.
std::optional<PlainKeyPair> KeysFromKeyFile(const std::string& path, std::string& error)
{
    std::string bytes;
    int code = 0;
    switch (ReadKeyFile(path, bytes, code)) {
    case KeyFileRead::OpenFailed:
        error = "key file " + path + " cannot be opened: " + std::strerror(code);
        return std::nullopt;
    case KeyFileRead::BadSize:
        error = "key file " + path + " is not a key file (its size)";
        return std::nullopt;
    case KeyFileRead::Ok:
        break;
    }
    const auto blocks = ParseKeyFile(bytes);
    if (!blocks) {
        error = "key file " + path + " is damaged";
        return std::nullopt;
    }
    auto pair = DecryptKeyPair(*blocks, MachineId());
    if (!pair) {
        error = "key file " + path + " was saved on another machine";
        return std::nullopt;
    }
    return pair;
}

} // namespace

std::string EndpointFromOptions(const Args& args)
{
    // "--endpoint=" given empty returns "" and skips ZYM_ENDPOINT, leaving the profile or settings
    // default to fill it.
    if (args.Has("--endpoint")) {
        return args.Value("--endpoint");
    }
    return Env("ZYM_ENDPOINT");
}

std::optional<Context> LoadContext(const Args& args, std::string& error)
{
    Context context;
    std::string location = args.Value("--location", Env("ZYM_LOCATION"));
    std::string endpoint = EndpointFromOptions(args);
    const std::string keyFile = args.Value("--key-file", Env("ZYM_KEY_FILE"));
    const std::string envId = Env("ZYM_ACCESS_KEY_ID");
    const std::string envSecret = Env("ZYM_SECRET_ACCESS_KEY");
    // The environment keys are used only when both are set and neither --profile nor --key-file
    // was given, so either option overrides them.
    if (!envId.empty() && !envSecret.empty() && !args.Has("--profile") && !args.Has("--key-file")) {
        context.keys = {envId, envSecret};
    } else if (!keyFile.empty() && !args.Has("--profile")) {
        auto pair = KeysFromKeyFile(keyFile, error);
        if (!pair) {
            return std::nullopt;
        }
        context.keys = {pair->id, pair->secret};
    } else {
        // The profile name is --profile, then ZYM_PROFILE, then "default".
        const std::string name =
            args.Value("--profile", Env("ZYM_PROFILE").empty() ? "default" : Env("ZYM_PROFILE"));
        auto profile = ReadProfile(name, error);
        if (!profile) {
            // The login hint is added only when the "default" profile was tried implicitly;
            // ReadProfile's own error stays in parentheses.
            if (!args.Has("--profile") && Env("ZYM_PROFILE").empty()) {
                error = "no access keys: set ZYM_ACCESS_KEY_ID and ZYM_SECRET_ACCESS_KEY, give --key-file, "
                        "or run `zym login` (" +
                        error + ")";
            }
            return std::nullopt;
        }
        context.keys = {profile->accessKeyId, profile->secret};
        // A location or endpoint from options or environment wins over the profile's.
        if (location.empty()) {
            location = profile->location;
        }
        if (endpoint.empty()) {
            endpoint = profile->endpoint;
        }
    }
    if (location.empty()) {
        error = "no location: give --location, set ZYM_LOCATION, or save one with `zym login`";
        return std::nullopt;
    }
    if (endpoint.empty()) {
        // With no endpoint from any source, the settings store's service domain is used.
        endpoint = SettingsStore().ServiceDomain();
    }
    context.location = location;
    context.domainSuffix = ServiceDomainSuffix(endpoint);
    return context;
}

ServiceCall Context::LocationCall() const
{
    ServiceCall call;
    call.keys = keys;
    call.host = ServiceHost(ServiceEndpoint{"", location, domainSuffix}, location);
    return call;
}

ServiceCall Context::CallFor(const std::string& bucket)
{
    // The map is created before listing, so a failed ListBuckets leaves it empty and later calls
    // fall back to the context location without listing again.
    if (!bucketLocations_) {
        bucketLocations_.emplace();
        std::vector<BucketEntry> buckets;
        std::string ignored;
        if (ListBuckets(LocationCall(), buckets, ignored)) {
            for (const auto& b : buckets) {
                (*bucketLocations_)[b.name] = b.location;
            }
        }
    }
    std::string bucketLocation = location;
    const auto it = bucketLocations_->find(bucket);
    // A bucket that is unknown or has an empty location uses the context's own location.
    if (it != bucketLocations_->end() && !it->second.empty()) {
        bucketLocation = it->second;
    }
    ServiceCall call;
    call.keys = keys;
    call.host = ServiceHost(ServiceEndpoint{"", location, domainSuffix}, bucketLocation);
    return call;
}

} // namespace zym::cli
