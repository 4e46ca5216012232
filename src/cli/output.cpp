/*
 * Formats everything the commands print, in one of three modes. Json mode writes one object per
 * line with an "event" field, and errors go to stdout too. Plain mode writes text lines, sends
 * errors to stderr and draws no progress. Terminal mode also draws a multi-line progress block.
 * The block is erased before any other line and redrawn by the next Progress call. blockLines_
 * counts the drawn lines so that ClearBlockLocked erases exactly those. All public methods take
 * lock_, so transfer threads can report at the same time.
 */
#include "output.h"

#include <cjson/cJSON.h>
#include <cstdio>
#include <memory>

namespace zym::cli {

std::string HumanSize(std::int64_t bytes)
{
    static const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Divides by 1024 up to TiB. For example, 1536 gives 1.5 KiB and 1023 stays "1023 B". Values
    // under 1024, including negatives, are printed as whole bytes.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(bytes));
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    }
    return text;
}

std::string HumanDuration(std::int64_t seconds)
{
    // Progress passes -1 when no rate is known yet.
    if (seconds < 0) {
        return "--:--";
    }
    char text[32];
    // For example, 3725 gives "1:02:05" and 125 gives "2:05".
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

std::string JsonObject(const Fields& fields)
{
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> object(cJSON_CreateObject(), &cJSON_Delete);
    for (const auto& [name, value] : fields) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            cJSON_AddStringToObject(object.get(), name.c_str(), text->c_str());
        } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
            // Numbers pass through a double, which is how cJSON stores them.
            cJSON_AddNumberToObject(object.get(), name.c_str(), static_cast<double>(*number));
        } else {
            cJSON_AddBoolToObject(object.get(), name.c_str(), std::get<bool>(value));
        }
    }
    std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_PrintUnformatted(object.get()), &cJSON_free);
    // Falls back to an empty object if printing returns null.
    return printed ? printed.get() : "{}";
}

// The caller must hold lock_. Each drawn line is removed by moving the cursor up one line, back to
// column 0 and erasing it, leaving blockLines_ at 0.
void Output::ClearBlockLocked()
{
    for (; blockLines_ > 0; --blockLines_) {
        std::fputs("\033[1A\r\033[K", stdout);
    }
}

void Output::Emit(const std::string& event, const std::string& text, const Fields& fields)
{
    std::lock_guard g(lock_);
    if (mode_ == OutputMode::Json) {
        Fields all{{"event", event}};
        all.insert(all.end(), fields.begin(), fields.end());
        std::printf("%s\n", JsonObject(all).c_str());
    } else {
        // Erasing first puts the message where the progress block was. The next Progress call
        // redraws the block below it.
        ClearBlockLocked();
        std::printf("%s\n", text.c_str());
    }
    std::fflush(stdout);
}

void Output::Error(const std::string& text, const Fields& fields)
{
    std::lock_guard g(lock_);
    if (mode_ == OutputMode::Json) {
        Fields all{{"event", std::string("error")}, {"message", text}};
        all.insert(all.end(), fields.begin(), fields.end());
        std::printf("%s\n", JsonObject(all).c_str());
        std::fflush(stdout);
        return;
    }
    ClearBlockLocked();
    // Flushing stdout before writing to stderr keeps earlier output ahead of the error on a shared
    // terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "zym: %s\n", text.c_str());
}

void Output::Progress(const std::vector<LiveTransfer>& running, std::int64_t done, std::int64_t total,
                      std::int64_t rate, std::int64_t files, std::int64_t filesTotal)
{
    std::lock_guard g(lock_);
    // Whole seconds left at the current rate. For example, 60 MiB remaining at 10 MiB/s gives 6,
    // shown as "0:06".
    const std::int64_t left = rate > 0 ? (total - done) / rate : -1;
    if (mode_ == OutputMode::Json) {
        std::printf("%s\n", JsonObject({{"event", std::string("progress")},
                                        {"bytes", done},
                                        {"total", total},
                                        {"rate", rate},
                                        {"files", files},
                                        {"files_total", filesTotal},
                                        {"running", static_cast<std::int64_t>(running.size())},
                                        {"seconds_left", left}})
                                .c_str());
        std::fflush(stdout);
        return;
    }
    // Plain mode prints no progress, so piped output holds only results and errors.
    if (mode_ != OutputMode::Terminal) {
        return;
    }
    ClearBlockLocked();
    constexpr std::size_t kMaxLines = 8;
    for (std::size_t i = 0; i < running.size() && i < kMaxLines; ++i) {
        const auto& t = running[i];
        // A transfer of size 0 shows as 100%.
        const int percent = t.size > 0 ? static_cast<int>(t.done * 100 / t.size) : 100;
        std::string name = t.name;
        if (name.size() > 48) {
            // Keeps the end of a long name. A 60-character name becomes "..." plus its last 45
            // characters, filling the 48-character column.
            name = "..." + name.substr(name.size() - 45);
        }
        std::printf("  %-48s %3d%% %10s %10s/s\n", name.c_str(), percent, HumanSize(t.done).c_str(),
                    HumanSize(t.speed).c_str());
        ++blockLines_;
    }
    if (running.size() > kMaxLines) {
        std::printf("  ... and %zu more\n", running.size() - kMaxLines);
        ++blockLines_;
    }
    std::printf("total %s of %s, %lld of %lld files, %s/s, %s left\n", HumanSize(done).c_str(),
                HumanSize(total).c_str(), static_cast<long long>(files), static_cast<long long>(filesTotal),
                HumanSize(rate).c_str(), HumanDuration(left).c_str());
    ++blockLines_;
    std::fflush(stdout);
}

// Removes the block so that the final results are not followed by stale progress lines.
void Output::EndProgress()
{
    std::lock_guard g(lock_);
    if (mode_ == OutputMode::Terminal) {
        ClearBlockLocked();
        std::fflush(stdout);
    }
}

} // namespace zym::cli
