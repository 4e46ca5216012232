/*
 * Turns a page's action name and argument into work. IsControlAction gates the seven names.
 * RunControlAction sends setMetaObject to a JSON parse and a header replacement through the
 * service, and hands the other six to RunTransferAction with a parsed selection. Transfer actions
 * go to the engine, or to its database for a delete of everything with the finish flag set, and
 * they always reply with the success text. A failed header change is rebuilt from FailureReply's
 * JSON, so the operation's prompt text comes first and the cause follows in brackets.
 */
#include "ops/transfer_control_task.h"

#include "app/log.h"
#include "ops/transfer_selection.h"
#include "platform/json_text.h"
#include "service/error_text.h"
#include "service/failure_reply.h"
#include "transfer/transfer_engine.h"

#include <array>
#include <cjson/cJSON.h>
#include <memory>

namespace zym {

namespace {

using ObjectList = std::vector<std::pair<std::string, std::string>>;

// Collects each selected item's full path in selection order, because the download calls identify
// items by path.
std::vector<std::string> Paths(const TransferSelection& selection)
{
    std::vector<std::string> paths;
    paths.reserve(selection.items.size());
    for (const SelectionItem& item : selection.items) {
        paths.push_back(item.fullpath);
    }
    return paths;
}

// Builds one bucket and object pair per selected item in selection order, because the upload calls
// identify items this way.
ObjectList Objects(const TransferSelection& selection)
{
    ObjectList objects;
    objects.reserve(selection.items.size());
    for (const SelectionItem& item : selection.items) {
        objects.emplace_back(item.bucket, item.object);
    }
    return objects;
}

// Picks the engine call by exact action name. s.all chooses the every-item call over the listed
// items, and an unmatched name does nothing.
void RunTransferAction(std::string_view action, const TransferSelection& s, CTransferEngine& engine)
{
    if (action == "startUpload") {
        s.all ? engine.StartEveryUpload() : engine.StartUploadItems(Objects(s));
    } else if (action == "startDownload") {
        s.all ? engine.StartEveryDownload() : engine.StartDownloadItems(Paths(s));
    } else if (action == "stopUpload") {
        s.all ? engine.StopEveryUpload() : engine.StopUploadItems(Objects(s));
    } else if (action == "stopDownload") {
        s.all ? engine.StopEveryDownload() : engine.StopDownloadItems(Paths(s));
    } else if (action == "deleteUpload") {
        // For deletes the order matters: an explicit selection wins, then the finish flag narrows
        // a delete-all to the database's finished entries, and only otherwise is every upload
        // deleted.
        if (!s.all) {
            engine.DeleteUploadItems(Objects(s));
        } else if (s.finish) {
            engine.Database().DeleteFinishedUploads();
        } else {
            engine.DeleteEveryUpload();
        }
    } else if (action == "deleteDownload") {
        if (!s.all) {
            engine.DeleteDownloadItems(Paths(s));
        } else if (s.finish) {
            engine.Database().DeleteFinishedDownloads();
        } else {
            engine.DeleteEveryDownload();
        }
    }
}

// Without a prompt lookup the text is empty, so replies still form, just with an empty message.
std::string Prompt(const ControlServices& services, std::string_view word)
{
    return services.promptText ? services.promptText(word) : std::string();
}

std::string SetMetaObject(std::string_view argument, const ControlServices& services)
{
    // The unique_ptr with cJSON_Delete frees the parse on every return path. The length-taking
    // parse does not need the argument to be zero-terminated.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(
        cJSON_ParseWithLength(argument.data(), argument.size()), &cJSON_Delete);
    // A parse failure or a non-object top level, such as an array, gets the JSON error reply, and
    // the service is never called.
    if (!json || !cJSON_IsObject(json.get())) {
        return ReplyText(kErrorJson, Prompt(services, AppErrorWord(kErrorJson)));
    }
    std::string bucket, object, location;
    HeaderList headers;
    // Walks the top-level members and ignores those of the wrong type. A repeated string key keeps
    // its last value: two "bucket" members leave the second.
    for (const cJSON* m = json->child; m != nullptr; m = m->next) {
        const std::string_view key = m->string != nullptr ? m->string : "";
        if (key == "bucket" && cJSON_IsString(m)) {
            bucket = m->valuestring;
        } else if (key == "object" && cJSON_IsString(m)) {
            object = m->valuestring;
        } else if (key == "location" && cJSON_IsString(m)) {
            location = m->valuestring;
        } else if (key == "canonicalized_zym_headers" && cJSON_IsObject(m)) {
            headers.clear(); // a repeated member: the later one wins
            for (const cJSON* h = m->child; h != nullptr; h = h->next) {
                // A header is kept only when its name is non-empty and its value is a non-empty
                // string, so a numeric or empty value drops that header.
                if (h->string != nullptr && h->string[0] != '\0' && cJSON_IsString(h) &&
                    h->valuestring[0] != '\0') {
                    headers.emplace_back(h->string, h->valuestring);
                }
            }
        }
    }
    CZymCopyRet reply;
    // Without callFor the call is default-constructed, and ReplaceObjectHeaders is still attempted
    // with it.
    const ServiceCall call = services.callFor ? services.callFor(location) : ServiceCall{};
    if (ReplaceObjectHeaders(call, bucket, object, reply, headers)) {
        return std::string(kSuccessReply);
    }
    // The page shows the message as it stands, so it names the operation before the cause.
    const std::string operation = Prompt(services, "ChangeError");
    // A missing language function reads as language 0, and a missing log as the process log.
    const int language = services.language ? services.language() : 0;
    const std::string failure = FailureReply(reply, operation, object, language,
                                             services.log != nullptr ? *services.log : ProcessLog());
    // FailureReply yields JSON text, and its error and message fields are read back to reshape the
    // reply. If it fails to parse or lacks "error", the code is kErrorService and the cause is
    // empty.
    const auto parsed = JsonArgs::Parse(failure);
    const int code = static_cast<int>(parsed ? parsed->Int("error").value_or(kErrorService) : kErrorService);
    const std::string cause = parsed ? parsed->Text("message").value_or("") : "";
    // With operation "Change failed" and cause "timed out", the message is "Change failed (timed
    // out)". An empty cause leaves the operation text alone.
    return ReplyText(code, cause.empty() ? operation : operation + " (" + cause + ")");
}

} // namespace

// Scans the seven names linearly with an exact, case-sensitive comparison.
bool IsControlAction(std::string_view action)
{
    static constexpr std::array<std::string_view, 7> kActions = {
        "startUpload",  "startDownload",  "stopUpload",   "stopDownload",
        "deleteUpload", "deleteDownload", "setMetaObject"};
    for (std::string_view known : kActions) {
        if (known == action) {
            return true;
        }
    }
    return false;
}

std::string RunControlAction(std::string_view action, std::string_view argument,
                             const ControlServices& services)
{
    // An unknown name returns an empty reply, not an error reply.
    if (!IsControlAction(action)) {
        return "";
    }
    if (action == "setMetaObject") {
        return SetMetaObject(argument, services);
    }
    // With no engine the selection is not even parsed and nothing runs, yet the reply is still
    // success.
    if (services.engine != nullptr) {
        RunTransferAction(action, ParseTransferSelection(argument), *services.engine);
    }
    return std::string(kSuccessReply);
}

} // namespace zym
