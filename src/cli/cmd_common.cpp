#include "commands.h"
#include "help.h"

#include <cstdio>

namespace zym::cli {

Address ParseAddress(const std::string& text)
{
    Address address;
    constexpr std::string_view scheme = "zym://";
    if (!text.starts_with(scheme)) {
        address.path = text;
        return address;
    }
    address.remote = true;
    const std::string rest = text.substr(scheme.size());
    const auto slash = rest.find('/');
    address.bucket = rest.substr(0, slash);
    address.key = slash == std::string::npos ? "" : rest.substr(slash + 1);
    return address;
}

std::string AddressText(const Address& address)
{
    return address.remote ? "zym://" + address.bucket + "/" + address.key : address.path;
}

// Writes straight to stderr whatever output mode is chosen. It returns kExitUsage so callers can
// return its result directly.
int UsageError(const std::string& command, const std::string& text)
{
    std::fprintf(stderr, "zym: %s\n", text.c_str());
    if (const CommandHelp* help = FindCommand(command)) {
        std::fprintf(stderr, "usage: %s\n", help->synopsis);
    }
    return kExitUsage;
}

} // namespace zym::cli
