// zym ls, mb, rb.
#include "cli_context.h"
#include "commands.h"
#include "object_batches.h"
#include "service_extra.h"
#include "sync/listing_stream.h"

#include <cstdio>
#include <cstdlib>

namespace zym::cli {

namespace {

// Only text at least 19 characters long with a 'T' at index 10 is reshaped. Anything else is
// returned unchanged, so a date in another format still prints, just without the reshaping.
std::string ShortDate(const std::string& iso)
{
    // "2026-12-13T11:44:39.000Z" -> "2026-12-13 11:44:39"
    if (iso.size() >= 19 && iso[10] == 'T') {
        return iso.substr(0, 10) + " " + iso.substr(11, 8);
    }
    return iso;
}

// Lists the buckets with the location's own call, since there is no single bucket whose location
// applies. Each bucket becomes one row of creation date, location and address. The structured
// fields carry the full creation text, not the shortened one.
int ListBucketsCommand(Context& context, Output& out)
{
    std::vector<BucketEntry> buckets;
    std::string error;
    // On failure nothing is emitted. The error text comes back through `error`, not through a
    // reply object.
    if (!ListBuckets(context.LocationCall(), buckets, error)) {
        out.Error("cannot list the buckets: " + error);
        return kExitFailed;
    }
    for (const auto& b : buckets) {
        out.Emit("bucket", ShortDate(b.created) + "  " + b.location + "  zym://" + b.name,
                 {{"name", b.name}, {"location", b.location}, {"created", b.created}});
    }
    return kExitOk;
}

} // namespace

int CmdLs(const Args& args, Output& out)
{
    // With no operand the command lists buckets; with one it lists inside a bucket. Any more is a
    // usage error before keys are even loaded.
    if (args.operands.size() > 1) {
        return UsageError("ls", "zym ls takes at most one address");
    }
    // No operand is treated as a remote address with no bucket, which takes the bucket-listing
    // branch below. A given operand goes through the normal parser.
    const Address address =
        args.operands.empty() ? Address{true, "", "", ""} : ParseAddress(args.operands[0]);
    if (!address.remote) {
        return UsageError("ls", "zym ls lists zym://BUCKET[/PREFIX], not " + address.path);
    }
    std::string error;
    // Missing keys are reported with the usage exit code, not the failure one, because nothing was
    // sent to the service.
    auto context = LoadContext(args, error);
    if (!context) {
        out.Error(error);
        return kExitUsage;
    }
    if (address.bucket.empty()) {
        return ListBucketsCommand(*context, out);
    }
    // Per-bucket call, so a bucket in another location is signed and sent for that location.
    const ServiceCall call = context->CallFor(address.bucket);
    // With --recursive no delimiter is sent, so every key under the prefix comes back. Without it,
    // deeper keys are grouped into the "PRE" rows handled below.
    const std::string delimiter = args.Has("--recursive") ? "" : "/";
    std::string marker;
    // A listing leaves out the object whose key is the prefix itself; read it on its own.
    if (!address.key.empty()) {
        ObjectInfo info;
        std::string ignored;
        // The stat's error is discarded on purpose: when the prefix names no object, only the
        // listing is shown.
        if (StatObject(call, address.bucket, address.key, info, ignored)) {
            char sizeText[32];
            // Right-aligns the size in 12 columns so it lines up with the listing rows below.
            std::snprintf(sizeText, sizeof sizeText, "%12lld", static_cast<long long>(info.size));
            out.Emit("object", info.lastModified + "  " + sizeText + "  " + address.key,
                     {{"key", address.key},
                      {"size", info.size},
                      {"last_modified", info.lastModified},
                      {"etag", info.etag}});
        }
    }
    // Pages through the listing by handing each page's NextMarker back as the next marker.
    for (;;) {
        CZymListObjectRet page;
        if (!ListObjects(call, address.bucket, page, address.key, marker, delimiter, "1000")) {
            out.Error("cannot list zym://" + address.bucket + "/" + address.key + ": " + FailureText(page));
            return kExitFailed;
        }
        for (const ObjectEntry& e : page.Entries) {
            // An entry with no key is a grouped prefix. It is padded with 19 and 12 spaces so
            // "PRE" lines up past the date and size columns of object rows.
            if (e.Key.empty()) {
                out.Emit("prefix", std::string(19, ' ') + "  " + std::string(12, ' ') + "  PRE " + e.Prefix,
                         {{"prefix", e.Prefix}});
                continue;
            }
            // The listing gives the size as text; text that is not a number turns into 0 rather
            // than an error.
            const std::int64_t size = std::strtoll(e.Size.c_str(), nullptr, 10);
            std::string etag = e.ETag;
            // Drops the surrounding quotes: "\"abc\"" (5 characters) becomes substr(1, 3) = "abc".
            // A value of 2 or more characters that starts with a quote loses its first and last
            // character.
            if (etag.size() >= 2 && etag.front() == '"') {
                etag = etag.substr(1, etag.size() - 2);
            }
            char sizeText[32];
            std::snprintf(sizeText, sizeof sizeText, "%12lld", static_cast<long long>(size));
            out.Emit("object", ShortDate(e.LastModified) + "  " + sizeText + "  " + e.Key,
                     {{"key", e.Key}, {"size", size}, {"last_modified", e.LastModified}, {"etag", etag}});
        }
        // Stops when the service gives no further marker. It also stops when the marker repeats,
        // which would otherwise request the same page forever.
        if (page.NextMarker.empty() || page.NextMarker == marker) {
            return kExitOk;
        }
        marker = page.NextMarker;
    }
}

int CmdMb(const Args& args, Output& out)
{
    // The first parse only checks the scheme; the address is parsed again below to read its parts.
    if (args.operands.size() != 1 || !ParseAddress(args.operands[0]).remote) {
        return UsageError("mb", "zym mb takes one zym://BUCKET");
    }
    const Address address = ParseAddress(args.operands[0]);
    if (address.bucket.empty() || !address.key.empty()) {
        return UsageError("mb", "zym mb takes a bucket, not an object: " + args.operands[0]);
    }
    std::string error;
    auto context = LoadContext(args, error);
    if (!context) {
        out.Error(error);
        return kExitUsage;
    }
    // The new bucket has no known location yet, so the request goes to the context's own location.
    // That location is what the output reports.
    ServiceCall call = context->LocationCall();
    CZymRet reply;
    if (!CreateBucket(call, address.bucket, reply)) {
        out.Error("cannot create zym://" + address.bucket + ": " + FailureText(reply));
        return kExitFailed;
    }
    out.Emit("made", "made zym://" + address.bucket,
             {{"bucket", address.bucket}, {"location", context->location}});
    return kExitOk;
}

// Removes one bucket, and with --force first deletes everything in it.
int CmdRb(const Args& args, Output& out)
{
    if (args.operands.size() != 1 || !ParseAddress(args.operands[0]).remote) {
        return UsageError("rb", "zym rb takes one zym://BUCKET");
    }
    const Address address = ParseAddress(args.operands[0]);
    if (address.bucket.empty() || !address.key.empty()) {
        return UsageError("rb", "zym rb takes a bucket, not an object: " + args.operands[0]);
    }
    std::string error;
    auto context = LoadContext(args, error);
    if (!context) {
        out.Error(error);
        return kExitUsage;
    }
    // Per-bucket call, so a bucket in another location is removed there.
    const ServiceCall call = context->CallFor(address.bucket);
    if (args.Has("--force")) {
        // The empty prefix covers the whole bucket. Any undeleted object or listing error stops
        // here, so the bucket delete is never attempted on a partial clean-out.
        const DeleteTally tally = DeleteBelow(call, address.bucket, "", out);
        if (tally.failed > 0 || !tally.error.empty()) {
            out.Error("zym://" + address.bucket + " is not empty: " +
                      (tally.error.empty() ? std::to_string(tally.failed) + " objects were not deleted"
                                           : tally.error));
            return kExitFailed;
        }
    }
    CZymRet reply;
    // Without --force a bucket that still holds objects reaches here; whatever the service replies
    // is passed on through FailureText.
    if (!DeleteBucket(call, address.bucket, reply)) {
        out.Error("cannot remove zym://" + address.bucket + ": " + FailureText(reply));
        return kExitFailed;
    }
    out.Emit("removed", "removed zym://" + address.bucket, {{"bucket", address.bucket}});
    return kExitOk;
}

} // namespace zym::cli
