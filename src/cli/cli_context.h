#pragma once
// What every command that talks to the service needs: the key pair, the location, the service
// domain, and the host that serves each bucket.
//
// Keys come from, in this order: the environment (ZYM_ACCESS_KEY_ID and ZYM_SECRET_ACCESS_KEY),
// a key file the desktop program saved (--key-file or ZYM_KEY_FILE, opened with this machine's
// key), a named profile (--profile, ZYM_PROFILE, else "default") that `zym login` wrote. The
// location: --location, ZYM_LOCATION, the profile's. The service domain: --endpoint,
// ZYM_ENDPOINT, the profile's, the desktop program's ServiceDomain setting, the built-in one.
#include "cli_args.h"
#include "service/service_operations.h"

#include <map>
#include <optional>
#include <string>

namespace zym::cli {

struct Context
{
    AccessKeys keys;
    std::string location;
    std::string domainSuffix; // ".zym.localhost:8080"

    // The signed call for a bucket: its own location when the bucket list names it, else ours.
    ServiceCall CallFor(const std::string& bucket);
    // The call for requests on the location itself (the bucket list).
    ServiceCall LocationCall() const;
    // Forgets what is known of bucket locations (after mb and rb).
    void ForgetBuckets() { bucketLocations_.reset(); }

private:
    std::optional<std::map<std::string, std::string>> bucketLocations_;
};

// The context of the run; nullopt with `error` set when no keys can be found.
std::optional<Context> LoadContext(const Args& args, std::string& error);

// The endpoint the options and settings name (without a profile's), "" when none.
std::string EndpointFromOptions(const Args& args);

} // namespace zym::cli
