/*
 * Builds the update server's signed GET URLs and sends them. UpdateUrl appends a "sign" parameter
 * from SignUpdateRequest and then lays every pair into the path. ReportUrl and CheckUrl supply
 * their fixed parameter lists with the clock's seconds. SendReport accepts any success status,
 * while CheckVersion accepts only 200.
 */
#include "update/update_request.h"

#include "platform/digest.h"
#include "platform/utf16.h"
#include "service/http_transport.h"
#include "service/url_encoding.h"

#include <algorithm>
#include <cctype>

namespace zym {

std::string SignUpdateRequest(const UpdateParams& params)
{
    UpdateParams sorted;
    // Names are lower-cased only to order the values. The URL keeps the caller's names and order.
    for (const auto& [name, value] : params) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        sorted.emplace_back(std::move(lower), value);
    }
    // stable_sort keeps duplicate names in their given order. For example, ver=1.0, App=linux,
    // res=x sort as app, res, ver and sign "linux\nx\n1.0".
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string toSign;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i != 0) {
            toSign += '\n';
        }
        toSign += sorted[i].second;
    }
    // Base64's "/" would split a path segment in the URL, so it becomes "-". The signature also
    // goes through FormEncode with the other values.
    std::string signature = Base64Encode(HmacSha1(kUpdateSigningKey, toSign));
    std::replace(signature.begin(), signature.end(), '/', '-');
    return signature;
}

std::string UpdateUrl(std::string_view base, std::string_view path, UpdateParams params)
{
    // The signature covers only the parameters before it, and "sign" is always the last pair in
    // the URL.
    params.emplace_back("sign", SignUpdateRequest(params));
    std::string url = std::string(base) + std::string(path);
    for (const auto& [name, value] : params) {
        // Only values are encoded; names go into the path as they are.
        url += "/" + name + "/" + FormEncode(value);
    }
    return url;
}

std::string ReportUrl(std::string_view base, const std::string& uuid, const std::string& res,
                      const std::string& ver, std::int64_t timespan)
{
    return UpdateUrl(base, "/Interface/report",
                     {{"uuid", uuid},
                      {"res", res},
                      {"ver", ver},
                      {"app", std::string(kUpdateApp)},
                      {"timespan", std::to_string(timespan)}});
}

std::string CheckUrl(std::string_view base, const std::string& res, const std::string& ver,
                     std::int64_t timespan)
{
    return UpdateUrl(base, "/Interface/check_version",
                     {{"res", res},
                      {"ver", ver},
                      {"app", std::string(kUpdateApp)},
                      {"timespan", std::to_string(timespan)}});
}

bool SendReport(std::string_view base, const std::string& uuid, const std::string& res,
                const std::string& ver, Clock& clock, const CancelToken* cancel)
{
    int status = -1;
    std::string body;
    return FetchText(ReportUrl(base, uuid, res, ver, clock.Seconds()), status, body, cancel) &&
           IsSuccessStatus(status);
}

bool CheckVersion(std::string_view base, const std::string& res, const std::string& ver, std::string& body,
                  Clock& clock, const CancelToken* cancel)
{
    int status = -1;
    return FetchText(CheckUrl(base, res, ver, clock.Seconds()), status, body, cancel) && status == 200;
}

std::string UpdateSource(const std::string& configSource)
{
    // An empty configured source falls back to "cirran".
    return configSource.empty() ? "cirran" : configSource;
}

} // namespace zym
