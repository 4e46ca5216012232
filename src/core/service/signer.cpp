/*
 * Builds request signatures. StringToSign writes the verb, Content-MD5, content type and date one
 * per line, then the lower-cased, UTF-16-sorted headers, then the resource. SignText turns that
 * text into the Base64 of its HMAC-SHA1 keyed by the secret, and BuildAuthorization puts the key
 * id in front. SignExpiring fills the same SigningInput from a page's JSON arguments, with the
 * expiry number as the date. SignRpc instead sorts and percent-encodes parameters into a query and
 * signs method&%2F&encoded-query with the secret plus '&'.
 */
#include "service/signer.h"

#include "platform/digest.h"
#include "platform/json_text.h"
#include "platform/utf16.h"
#include "service/url_encoding.h"

#include <algorithm>
#include <cjson/cJSON.h>
#include <cstdio>
#include <memory>

namespace zym {
namespace {

// StringToSign passes the headers already canonicalized. Each header ends in a newline, so the
// resource follows the last header with no separator; with no headers it comes straight after the
// date line.
void AppendHeadersAndResource(std::string& out, const std::vector<CanonicalHeader>& sorted,
                              std::string_view resource)
{
    for (const auto& h : sorted) {
        out += h.name;
        out += ':';
        out += h.value;
        out += '\n';
    }
    out += resource;
}

// The members of "canonicalized_zym_headers" whose name and string value are both non-empty,
// in document order.
std::vector<CanonicalHeader> HeadersFromJson(const std::string& objectText)
{
    std::vector<CanonicalHeader> headers;
    // The unique_ptr frees the parsed tree on every return path.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(
        cJSON_ParseWithLength(objectText.data(), objectText.size()), &cJSON_Delete);
    // Text that does not parse, or parses to an array or scalar, yields no headers rather than a
    // failure.
    if (!root || !cJSON_IsObject(root.get())) {
        return headers;
    }
    for (const cJSON* item = root->child; item != nullptr; item = item->next) {
        // For example {"x-zym-a":"1","x-zym-b":2,"x-zym-c":""} yields only x-zym-a:1. Duplicate
        // names are all kept, and the stable sort preserves their order.
        if (item->string == nullptr || item->string[0] == '\0' || !cJSON_IsString(item) ||
            item->valuestring == nullptr || item->valuestring[0] == '\0') {
            continue;
        }
        headers.push_back({item->string, item->valuestring});
    }
    return headers;
}

} // namespace

std::string FormatGmtDate(Clock& clock)
{
    // The clock's seconds are cast to time_t and formatted by the overload below.
    return FormatGmtDate(static_cast<std::time_t>(clock.Seconds()));
}

std::string FormatGmtDate(std::time_t when)
{
    // Fixed English names: strftime would follow the process locale, which the desktop shell sets
    // from the user's environment.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    // The range checks guard the table lookups below, so a weekday or month outside the arrays
    // returns empty instead of indexing past them.
    if (gmtime_r(&when, &tm) == nullptr || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 ||
        tm.tm_mon > 11) {
        return {};
    }
    char buf[128];
    // The year is widened before adding 1900 so a large tm_year cannot overflow int. For example,
    // time 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
    const int n = std::snprintf(buf, sizeof buf, "%s, %02d %s %04lld %02d:%02d:%02d GMT", days[tm.tm_wday],
                                tm.tm_mday, months[tm.tm_mon], static_cast<long long>(tm.tm_year) + 1900,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
    // snprintf returns the length it needed; a value at or above the buffer size means the text
    // was cut, which counts as unrepresentable.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) {
        return {};
    }
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string ContentMd5(std::string_view body)
{
    return Base64Encode(Md5(body));
}

void CanonicalizeHeaders(std::vector<CanonicalHeader>& headers)
{
    for (auto& h : headers) {
        // Only the names change; values keep their case and spacing.
        h.name = AsciiLower(h.name);
    }
    // Stable, so repeated names keep the order the caller gave them.
    std::stable_sort(headers.begin(), headers.end(), [](const CanonicalHeader& a, const CanonicalHeader& b) {
        // For ASCII names this order matches byte order. It differs from UTF-8 byte order only
        // between characters above U+FFFF and those in U+E000 to U+FFFF.
        return CompareUtf16(a.name, b.name) < 0;
    });
}

std::string StringToSign(SigningInput input)
{
    // input is taken by value, so lower-casing and sorting here leaves the caller's headers
    // untouched.
    CanonicalizeHeaders(input.headers);
    std::string out;
    // The reserve is only an estimate: four newlines plus about 48 bytes per header. Longer
    // headers simply grow the string.
    out.reserve(input.verb.size() + input.contentMd5.size() + input.contentType.size() + input.date.size() +
                input.resource.size() + 4 + input.headers.size() * 48);
    out += input.verb;
    out += '\n';
    out += input.contentMd5;
    out += '\n';
    out += input.contentType;
    out += '\n';
    out += input.date;
    out += '\n';
    // For example, GET with no MD5, type text/plain, date D, header x-zym-a:1 and resource /b/k
    // gives GET\n\ntext/plain\nD\nx-zym-a:1\n/b/k.
    AppendHeadersAndResource(out, input.headers, input.resource);
    return out;
}

std::string SignText(std::string_view stringToSign, const AccessKeys& keys)
{
    return Base64Encode(HmacSha1(keys.secret, stringToSign));
}

std::string BuildAuthorization(SigningInput input, const AccessKeys& keys)
{
    return "ZYM " + keys.id + ":" + SignText(StringToSign(std::move(input)), keys);
}

std::string SignExpiring(std::string_view jsonArgs, const AccessKeys& keys)
{
    // Missing fields become empty text and a missing expires becomes 0, so an incomplete object
    // still signs rather than failing.
    const auto args = JsonArgs::Parse(jsonArgs);
    if (!args) {
        return {};
    }
    SigningInput input;
    input.verb = args->Text("verb").value_or("");
    input.contentMd5 = args->Text("content_md5").value_or("");
    input.contentType = args->Text("content_type").value_or("");
    input.resource = args->Text("canonicalized_resource").value_or("");
    // The whole 64-bit value: an expiry after 2038 must sign what the service will check.
    input.date = std::to_string(args->Int("expires").value_or(0));
    // The member is handed on as JSON text and parsed again by HeadersFromJson. A non-object value
    // there leaves the list empty.
    if (const auto headers = args->Raw("canonicalized_zym_headers")) {
        input.headers = HeadersFromJson(*headers);
    }
    return SignText(StringToSign(std::move(input)), keys);
}

std::string SignRpc(std::string_view method, std::string_view jsonParams, const AccessKeys& keys)
{
    const auto args = JsonArgs::Parse(jsonParams);
    if (!args) {
        return {};
    }
    std::vector<std::pair<std::string, std::string>> params;
    // Empty names are dropped; a value that Text cannot give is signed as empty.
    for (const auto& name : args->Names()) {
        if (!name.empty()) {
            params.emplace_back(name, args->Text(name).value_or(""));
        }
    }
    return SignRpc(method, std::move(params), keys);
}

std::string SignRpc(std::string_view method, std::vector<std::pair<std::string, std::string>> params,
                    const AccessKeys& keys)
{
    // Stable, so duplicate names keep their input order in the query.
    std::stable_sort(params.begin(), params.end(),
                     [](const auto& a, const auto& b) { return CompareUtf16(a.first, b.first) < 0; });
    std::string query;
    for (const auto& [name, value] : params) {
        if (!query.empty()) {
            query += '&';
        }
        query += PercentEncode(name);
        query += '=';
        query += PercentEncode(value);
    }
    std::string toSign(method);
    toSign += '&';
    // The path part is always "/", which PercentEncode turns into %2F.
    toSign += PercentEncode("/");
    toSign += '&';
    // The whole query is encoded once more, so its own & and = cannot be confused with the two &
    // that frame it.
    toSign += PercentEncode(query);
    // The key is the secret with a trailing &, unlike SignText, which keys with the secret alone.
    return Base64Encode(HmacSha1(keys.secret + "&", toSign));
}

} // namespace zym
