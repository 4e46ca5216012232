#pragma once
// What a run tells its user. Three forms: on a terminal, result lines plus a progress block (a
// line per running transfer and a total) redrawn in place once a second; to a pipe or file,
// result lines only; with --json, one JSON object per line for each event. Errors go to
// standard error in the text forms and as "error" events in JSON.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zym::cli {

enum class OutputMode
{
    Terminal,
    Plain,
    Json,
};

// One member of a JSON event: text or number.
using FieldValue = std::variant<std::string, std::int64_t, bool>;
using Fields = std::vector<std::pair<std::string, FieldValue>>;

struct LiveTransfer
{
    std::string name; // what the line shows (the object or the local path)
    std::int64_t done = 0;
    std::int64_t size = 0;
    std::int64_t speed = 0; // bytes per second
};

class Output
{
public:
    explicit Output(OutputMode mode) : mode_(mode) {}
    OutputMode Mode() const { return mode_; }
    bool Json() const { return mode_ == OutputMode::Json; }

    // A result: `text` in the text forms, {"event": event, ...fields} in JSON.
    void Emit(const std::string& event, const std::string& text, const Fields& fields);
    // A failure of one item or of the run (standard error, or an "error" event).
    void Error(const std::string& text, const Fields& fields = {});
    // The progress block (terminal), or one "progress" event (JSON); nothing when plain.
    void Progress(const std::vector<LiveTransfer>& running, std::int64_t done, std::int64_t total,
                  std::int64_t rate, std::int64_t files, std::int64_t filesTotal);
    // Removes the progress block before the program ends.
    void EndProgress();

private:
    void ClearBlockLocked();

    OutputMode mode_;
    std::mutex lock_;
    int blockLines_ = 0;
};

// "1.5 MiB", "312 B".
std::string HumanSize(std::int64_t bytes);
// "1:02:03", "4:05", "--:--" when unknown.
std::string HumanDuration(std::int64_t seconds);
// A JSON object text of the fields.
std::string JsonObject(const Fields& fields);

} // namespace zym::cli
