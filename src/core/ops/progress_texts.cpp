/*
 * Builds progress texts as JSON by hand. Members appends name-value pairs with commas between
 * them. ProgressHeader writes the six statistics and opens the list, ProgressItem writes one row,
 * and ProgressList joins them inside one object. The paging and report-switch arguments are read
 * with cJSON: the last member of a repeated name counts, and values are turned into integers as
 * IntegerOf does.
 */
#include "ops/progress_texts.h"

#include "platform/json_text.h"
#include "transfer/transfer_engine.h"

#include <cjson/cJSON.h>
#include <cmath>
#include <limits>
#include <memory>

namespace zym {

namespace {

// Appends the members of one JSON object to a text, with the commas between them.
class Members
{
public:
    // Holds a reference to the output, so it must not outlive that string. Each instance tracks
    // its own first member, so each JSON object needs its own Members.
    explicit Members(std::string& out) : out_(out) {}

    Members& Number(const char* name, std::int64_t value)
    {
        Name(name);
        out_ += std::to_string(value);
        return *this;
    }

    // A text written as it stands, quotes around it, nothing escaped.
    Members& Raw(const char* name, std::string_view value)
    {
        Name(name);
        out_ += '"';
        out_ += value;
        out_ += '"';
        return *this;
    }

    // Escapes the value first and then writes it quoted, so quotes or backslashes in bucket,
    // object, path or error texts stay valid JSON.
    Members& Text(const char* name, std::string_view value) { return Raw(name, JsonEscape(value)); }

private:
    // Every name after the first is preceded by a comma. The name itself is written unescaped, and
    // every caller in this file passes a literal.
    void Name(const char* name)
    {
        if (!first_) {
            out_ += ',';
        }
        first_ = false;
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }

    std::string& out_;
    bool first_ = true;
};

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The length-taking parse does not need the view to end in a NUL. Valid JSON that is not an
// object, such as an array, is treated like unparsable text, so callers check only for null.
JsonPtr ParseObject(std::string_view text)
{
    JsonPtr json(cJSON_ParseWithLength(text.data(), text.size()), &cJSON_Delete);
    if (json && !cJSON_IsObject(json.get())) {
        json.reset();
    }
    return json;
}

// The integer value of a member as the page's argument reading gives it: a number's whole
// part (clamped to int), true 1, anything else 0.
int IntegerOf(const cJSON* item)
{
    if (cJSON_IsBool(item)) {
        return cJSON_IsTrue(item) ? 1 : 0;
    }
    // NaN and non-numbers give 0. The whole part is clamped to int, so 3e10 gives 2147483647 and
    // -7.9 gives -7.
    if (!cJSON_IsNumber(item) || std::isnan(item->valuedouble)) {
        return 0;
    }
    const double whole = std::trunc(item->valuedouble);
    if (whole >= std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (whole <= std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(whole);
}

// The last member of that exact name (a repeated name: the later one wins).
const cJSON* Member(const cJSON* object, std::string_view name)
{
    const cJSON* found = nullptr;
    // Walks every child instead of stopping at the first match, with an exact, case-sensitive
    // comparison, so {"count":5,"count":9} reads 9.
    for (const cJSON* item = object->child; item != nullptr; item = item->next) {
        if (item->string != nullptr && name == item->string) {
            found = item;
        }
    }
    return found;
}

} // namespace

std::string ProgressHeader(const TransferStatistics& stats)
{
    std::string out;
    out.reserve(160);
    Members(out)
        .Number("download", stats.downloadSpeed)
        .Number("upload", stats.uploadSpeed)
        .Number("download_total_count", stats.downloadTotal)
        .Number("download_done_count", stats.downloadDone)
        .Number("upload_total_count", stats.uploadTotal)
        .Number("upload_done_count", stats.uploadDone);
    // The opening brace is left to the caller, and the list stays open until ProgressList appends
    // "]}".
    out += ",\"list\":[";
    return out;
}

std::string ProgressItem(TransferKind kind, const TransferRow& row)
{
    std::string out;
    out.reserve(200 + row.bucket.size() + row.object.size() + row.fullpath.size() + row.errormsg.size());
    out += '{';
    Members item(out);
    // pathhash comes only in upload items and is written first, so the comma handling of Members
    // places it before "bucket".
    if (kind == TransferKind::Upload) {
        item.Raw("pathhash", row.key); // as the queue holds it, never escaped
    }
    item.Text("bucket", row.bucket)
        .Text("object", row.object)
        .Text("fullpath", row.fullpath)
        .Number("offset", row.offset)
        .Number("filesize", row.filesize)
        .Number("status", row.status)
        .Number("speed", row.speed);
    // "completing" appears only when set, so an item without it is not completing.
    if (row.completing) {
        item.Number("completing", 1);
    }
    item.Text("errormsg", row.errormsg);
    out += '}';
    return out;
}

std::string ProgressList(TransferKind kind, const TransferStatistics& stats,
                         const std::vector<TransferRow>& rows)
{
    // Two rows give {"download":..,..,"list":[{..},{..}]}, and no rows give {..,"list":[]}.
    std::string out = "{" + ProgressHeader(stats);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += ProgressItem(kind, rows[i]);
    }
    out += "]}";
    return out;
}

PageRange ParsePageRange(std::string_view text)
{
    PageRange range;
    const JsonPtr json = ParseObject(text);
    if (!json) {
        return range;
    }
    // Members of the wrong type read through IntegerOf: {"start":"5","count":20.7} gives start 0
    // and count 20.
    if (const cJSON* start = Member(json.get(), "start")) {
        range.start = IntegerOf(start);
    }
    if (const cJSON* count = Member(json.get(), "count")) {
        range.count = IntegerOf(count);
    }
    // A negative start counts as 0. Any negative count becomes -1, meaning every row from start
    // on, so count -5 lists all rows. A count of 0 stays 0.
    if (range.start < 0) {
        range.start = 0;
    }
    if (range.count < 0) {
        range.count = -1;
    }
    return range;
}

std::optional<bool> ParseReportSwitch(std::string_view text)
{
    const JsonPtr json = ParseObject(text);
    if (!json) {
        return std::nullopt;
    }
    const cJSON* start = Member(json.get(), "start");
    if (start == nullptr) {
        return std::nullopt;
    }
    // The switch is on only for true or a number whose whole part is at least 1. So 0.5, 0, false,
    // a negative number or a string switch it off.
    return IntegerOf(start) > 0;
}

} // namespace zym
