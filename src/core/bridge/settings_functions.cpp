/*
 * Implements the settings page functions on top of the settings store. Reads format stored values
 * as JSON text. Writes parse the argument, store each accepted value and also push it to the copy
 * the running program uses: the page session, the language document, or the transfer limits once
 * SetTransferLimits has supplied them. Because transfers_ is atomic, limits can be attached or
 * removed while setTransInfo runs on another thread.
 */
#include "bridge/settings_functions.h"

#include "app/app_folders.h"
#include "app/language_document.h"
#include "app/page_session.h"
#include "app/settings_store.h"
#include "platform/json_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace zym {
namespace {

// An integer member as a page's number reads into an int (saturating at the int range); 0 when
// the member is missing, not a number, or the text is not JSON.
int IntMember(const std::optional<JsonArgs>& args, const char* name)
{
    if (!args) {
        return 0;
    }
    const std::int64_t v = args->Int(name).value_or(0);
    // For example, 5000000000 becomes 2147483647 and -5000000000 becomes -2147483648.
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

SettingsFunctions::SettingsFunctions(SettingsStore& store, LanguageDocument& language,
                                     const AppFolders& folders, PageSession& page)
    : store_(store), language_(language), folders_(folders), page_(page)
{}

std::string SettingsFunctions::GetTransInfo() const
{
    char buf[224];
    // Six numbers into a fixed template; snprintf never writes past the 224 bytes.
    std::snprintf(buf, sizeof buf,
                  "{\"download_task_max\":%d,\"download_peer_max\":%d,\"upload_task_max\":%d,\"upload_peer_"
                  "max\":%d,\"download_limit\":%u,\"upload_limit\":%u}",
                  store_.DownloadMax(), store_.DownloadPeerMax(), store_.UploadMax(), store_.UploadPeerMax(),
                  static_cast<unsigned>(store_.DownloadLimit()), static_cast<unsigned>(store_.UploadLimit()));
    return buf;
}

void SettingsFunctions::SetTransInfo(std::string_view argument)
{
    const auto args = JsonArgs::Parse(argument);
    // A non-JSON argument changes nothing.
    if (!args) {
        return;
    }
    struct Member
    {
        const char* json;
        const char* setting;
        void (TransferLimits::*apply)(int);
    };
    const Member members[] = {
        {"download_task_max", setting::kDownloadMax, &TransferLimits::SetDownloadTaskMax},
        {"upload_task_max", setting::kUploadMax, &TransferLimits::SetUploadTaskMax},
        {"download_peer_max", setting::kDownloadPeerMax, &TransferLimits::SetDownloadPeerMax},
        {"upload_peer_max", setting::kUploadPeerMax, &TransferLimits::SetUploadPeerMax},
    };
    // For example, {"upload_task_max":3,"download_task_max":0} stores and applies 3 for uploads
    // and leaves downloads as they were.
    for (const Member& m : members) {
        const int value = IntMember(args, m.json);
        if (value <= 0) {
            continue; // missing, 0 or negative members change nothing
        }
        store_.WriteInt(m.setting, static_cast<std::uint32_t>(value));
        // Before the managers run, the value is only stored; they read it when they start.
        if (TransferLimits* limits = transfers_.load()) {
            (limits->*m.apply)(value);
        }
    }
    struct Bandwidth
    {
        const char* json;
        const char* setting;
        void (TransferLimits::*apply)(std::uint32_t);
    };
    const Bandwidth bandwidths[] = {
        {"download_limit", setting::kDownloadLimit, &TransferLimits::SetDownloadLimit},
        {"upload_limit", setting::kUploadLimit, &TransferLimits::SetUploadLimit},
    };
    for (const Bandwidth& b : bandwidths) {
        // Bandwidth is read as a 64-bit value, unlike the counts, so 0 is accepted and removes the
        // limit.
        const std::optional<std::int64_t> value = args->Int(b.json);
        if (!value || *value < 0) {
            continue; // missing, not a number or negative: unchanged
        }
        // Up to 4 TiB/s in KiB fits the setting; more is no limit in practice.
        const auto kib = static_cast<std::uint32_t>(std::min<std::int64_t>(*value, UINT32_MAX));
        // For example, 5000000000 is stored as 4294967295.
        store_.WriteInt(b.setting, kib);
        if (TransferLimits* limits = transfers_.load()) {
            (limits->*b.apply)(kib);
        }
    }
}

std::string SettingsFunctions::GetLanguage() const
{
    // The stored language number, e.g. {"type":2}.
    return "{\"type\":" + std::to_string(store_.Language()) + "}";
}

void SettingsFunctions::ChangeLanguage(std::string_view argument)
{
    // Missing member or non-JSON text gives 0, which is still stored and loaded.
    const int number = IntMember(JsonArgs::Parse(argument), "type");
    store_.WriteInt(setting::kLanguage, static_cast<std::uint32_t>(number));
    page_.language.store(number);
    // The language file is reloaded last, after the store and the page session already hold the
    // new number.
    language_.Load(LanguageFilePath(folders_.installFolder, number));
}

std::string SettingsFunctions::GetDefaultContentDisposition() const
{
    return "{\"default\":" + std::to_string(store_.Disposition()) + "}";
}

void SettingsFunctions::SetDefaultContentDisposition(std::string_view argument)
{
    const int value = IntMember(JsonArgs::Parse(argument), "default");
    // The page session is updated before the store; a non-JSON argument sets 0 in both.
    page_.defaultDisposition.store(value);
    store_.WriteInt(setting::kDisposition, static_cast<std::uint32_t>(value));
}

std::string SettingsFunctions::GetUIPath() const
{
    std::string folder = store_.UIPath();
    if (folder.empty()) {
        // An empty UIPath setting falls back to the configured default folder, or to the install
        // folder's "/UI" when that is empty too.
        folder = folders_.defaultUiFolder.empty() ? folders_.installFolder + "/UI" : folders_.defaultUiFolder;
    }
    // Escaped but not quoted; the bridge adds the quotes.
    return JsonEscape(folder);
}

} // namespace zym
