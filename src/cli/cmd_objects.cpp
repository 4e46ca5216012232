// zym stat, cat, rm, presign.
#include "cli_context.h"
#include "commands.h"
#include "object_batches.h"
#include "platform/clock.h"
#include "service_extra.h"

#include <unistd.h>

namespace zym::cli {

namespace {

// The one object address of a command, or a usage error text.
bool OneObject(const Args& args, Address& address, std::string& error)
{
    // Exactly one operand. The error texts leave out the command name, which each caller puts in
    // front.
    if (args.operands.size() != 1) {
        error = "takes one zym://BUCKET/KEY";
        return false;
    }
    address = ParseAddress(args.operands[0]);
    if (!address.remote || address.bucket.empty() || address.key.empty()) {
        error = "takes an object address zym://BUCKET/KEY, not " + args.operands[0];
        return false;
    }
    return true;
}

} // namespace

int CmdStat(const Args& args, Output& out)
{
    Address address;
    std::string error;
    if (!OneObject(args, address, error)) {
        return UsageError("stat", "zym stat " + error);
    }
    // Reuses `error`, which is still empty here because OneObject succeeded.
    auto context = LoadContext(args, error);
    if (!context) {
        out.Error(error);
        return kExitUsage;
    }
    ObjectInfo info;
    if (!StatObject(context->CallFor(address.bucket), address.bucket, address.key, info, error)) {
        out.Error("cannot read " + AddressText(address) + ": " + error);
        return kExitFailed;
    }
    // In JSON each header becomes its own field named "header:" plus the header name, after the
    // fixed fields.
    if (out.Json()) {
        Fields fields{{"bucket", address.bucket},
                      {"key", address.key},
                      {"size", info.size},
                      {"etag", info.etag},
                      {"last_modified", info.lastModified}};
        for (const auto& [name, value] : info.headers) {
            fields.emplace_back("header:" + name, value);
        }
        out.Emit("stat", "", fields);
        return kExitOk;
    }
    // Plain text lines up the labels at 15 columns and indents each header under "Headers:". No
    // structured fields are emitted.
    std::string text =
        "Object:        " + AddressText(address) + "\nSize:          " + std::to_string(info.size) +
        "\nLast-Modified: " + info.lastModified + "\nETag:          " + info.etag + "\nHeaders:";
    for (const auto& [name, value] : info.headers) {
        text += "\n  " + name + ": " + value;
    }
    out.Emit("stat", text, {});
    return kExitOk;
}

int CmdCat(const Args& args, Output& out)
{
    Address address;
    std::string error;
    if (!OneObject(args, address, error)) {
        return UsageError("cat", "zym cat " + error);
    }
    auto context = LoadContext(args, error);
    if (!context) {
        out.Error(error);
        return kExitUsage;
    }
    // The object body is written straight to file descriptor 1, bypassing Output. Nothing else is
    // emitted on success, so the standard output holds only the bytes.
    if (!StreamObject(context->CallFor(address.bucket), address.bucket, address.key, STDOUT_FILENO, error)) {
        out.Error("cannot read " + AddressText(address) + ": " + error);
        return kExitFailed;
    }
    return kExitOk;
}

int CmdRm(const Args& args, Output& out)
{
    // All operands are checked before keys are loaded. One bad operand stops the command before
    // any delete.
    if (args.operands.empty()) {
        return UsageError("rm", "zym rm takes at least one zym://BUCKET/KEY");
    }
    std::vector<Address> addresses;
    for (const auto& operand : args.operands) {
        Address a = ParseAddress(operand);
        // An empty key is accepted only with --recursive, where it means everything in the bucket.
        if (!a.remote || a.bucket.empty() || (a.key.empty() && !args.Has("--recursive"))) {
            return UsageError("rm",
                              "zym rm takes zym://BUCKET/KEY (or -r zym://BUCKET/PREFIX), not " + operand);
        }
        addresses.push_back(a);
    }
    std::string error;
    auto context = LoadContext(args, error);
    if (!context) {
        out.Error(error);
        return kExitUsage;
    }
    // A failure on one address marks the exit status but does not stop the remaining addresses.
    int status = kExitOk;
    for (const Address& a : addresses) {
        const ServiceCall call = context->CallFor(a.bucket);
        if (args.Has("--recursive")) {
            // Recursive deletes go through DeleteBelow. A listing error is reported here, and
            // either a listing error or any undeleted object fails the run.
            const DeleteTally tally = DeleteBelow(call, a.bucket, a.key, out);
            if (!tally.error.empty()) {
                out.Error("cannot list " + AddressText(a) + ": " + tally.error);
            }
            if (!tally.error.empty() || tally.failed > 0) {
                status = kExitFailed;
            }
            continue;
        }
        // A delete of a key that is not there succeeds on the service; say so instead.
        ObjectInfo info;
        bool missing = false;
        // Any stat failure, not just a missing object, skips the delete. The missing flag only
        // picks the message.
        if (!StatObject(call, a.bucket, a.key, info, error, &missing)) {
            out.Error("cannot delete " + AddressText(a) + ": " + (missing ? "no such object" : error),
                      {{"bucket", a.bucket}, {"key", a.key}});
            status = kExitFailed;
            continue;
        }
        CZymRet reply;
        if (!DeleteObject(call, a.bucket, a.key, reply)) {
            out.Error("cannot delete " + AddressText(a) + ": " + FailureText(reply),
                      {{"bucket", a.bucket}, {"key", a.key}});
            status = kExitFailed;
            continue;
        }
        out.Emit("deleted", "delete: " + AddressText(a), {{"bucket", a.bucket}, {"key", a.key}});
    }
    return status;
}

int CmdPresign(const Args& args, Output& out)
{
    Address address;
    std::string error;
    if (!OneObject(args, address, error)) {
        return UsageError("presign", "zym presign " + error);
    }
    // Defaults to 3600 seconds when --expires is absent.
    const std::string expiresText = args.Value("--expires", "3600");
    char* end = nullptr;
    const long long seconds = std::strtoll(expiresText.c_str(), &end, 10);
    // The whole text must be digits: "60" passes, "60s", "" or "0" fail. The upper bound is
    // 315,360,000 seconds (10 × 365 × 24 × 3600).
    if (end == expiresText.c_str() || *end != '\0' || seconds <= 0 || seconds > 10LL * 365 * 24 * 3600) {
        return UsageError("presign",
                          "--expires takes a number of seconds (1 to ten years), not " + expiresText);
    }
    auto context = LoadContext(args, error);
    if (!context) {
        out.Error(error);
        return kExitUsage;
    }
    // The expiry is absolute: at clock 1000 with --expires 60 the URL carries 1060.
    const std::int64_t expires = SystemClock().Seconds() + seconds;
    const std::string url =
        PresignedUrl(context->CallFor(address.bucket), address.bucket, address.key, expires);
    // The plain-text line is the URL alone, so it can be captured directly from the output.
    out.Emit("presign", url, {{"url", url}, {"expires", expires}});
    return kExitOk;
}

} // namespace zym::cli
