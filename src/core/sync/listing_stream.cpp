/*
 * Turns the paged object listing into a stream of entries. Next hands out the entries of the
 * current page and calls FetchPage when they run out; FetchPage asks for up to 1000 keys after
 * marker_ and decides whether another page follows. A failed page sets failed_ for good, so every
 * later Next returns nullopt.
 */
#include "sync/listing_stream.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zym {

std::int64_t ParseIsoTime(const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Only the date and the whole seconds are read; fractions are ignored, and text lacking any of
    // the six fields gives 0.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) !=
        6) {
        return 0;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC.
    std::int64_t seconds = static_cast<std::int64_t>(timegm(&tm));
    // A zone offset after the time ("+08:00"); "Z" and none mean UTC.
    const auto zone = text.find_first_of("+-", 19);
    if (zone != std::string::npos && zone + 5 < text.size() + 1) {
        const int sign = text[zone] == '-' ? -1 : 1;
        int zh = 0, zm = 0;
        if (std::sscanf(text.c_str() + zone + 1, "%2d:%2d", &zh, &zm) == 2) {
            seconds -= static_cast<std::int64_t>(sign) * (zh * 3600 + zm * 60);
        }
    }
    return seconds;
}

ListingStream::ListingStream(ServiceCall call, std::string bucket, std::string prefix)
    : call_(std::move(call)), bucket_(std::move(bucket)), prefix_(std::move(prefix))
{}

bool ListingStream::FetchPage()
{
    reply_ = CZymListObjectRet();
    next_ = 0;
    if (!ListObjects(call_, bucket_, reply_, prefix_, marker_, "", "1000")) {
        failed_ = true;
        return false;
    }
    // An empty NextMarker, or one equal to the marker just sent, ends the listing, so a marker
    // that never advances cannot repeat a page forever.
    if (reply_.NextMarker.empty() || reply_.NextMarker == marker_) {
        last_ = true;
    } else {
        marker_ = reply_.NextMarker;
    }
    return true;
}

std::optional<RemoteEntry> ListingStream::Next()
{
    for (;;) {
        if (failed_) {
            return std::nullopt;
        }
        if (next_ == reply_.Entries.size()) {
            if (last_ || !FetchPage()) {
                return std::nullopt;
            }
            continue;
        }
        const ObjectEntry& entry = reply_.Entries[next_++];
        // Keys outside the prefix are skipped too, which also keeps the substr below within range.
        if (entry.Key.empty() || entry.Key.compare(0, prefix_.size(), prefix_) != 0) {
            continue; // common prefixes (no delimiter is sent, so none should come)
        }
        RemoteEntry out;
        out.object = entry.Key;
        out.key = entry.Key.substr(prefix_.size());
        // A size that is not a number reads as 0.
        out.size = std::strtoll(entry.Size.c_str(), nullptr, 10);
        out.etag = entry.ETag;
        if (out.etag.size() >= 2 && out.etag.front() == '"' && out.etag.back() == '"') {
            out.etag = out.etag.substr(1, out.etag.size() - 2);
        }
        out.mtime = ParseIsoTime(entry.LastModified);
        return out;
    }
}

} // namespace zym
