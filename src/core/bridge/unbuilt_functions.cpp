/*
 * Builds the 501 reply for a function that has no handler and routes it: to the callback if there
 * is one, otherwise as a direct function's return value.
 */
#include "bridge/unbuilt_functions.h"

#include "app/language_document.h"
#include "app/log.h"
#include "platform/json_text.h"

namespace zym {

std::string UnbuiltReply(const LanguageDocument& language)
{
    return "{\"error\":" + std::to_string(kUnbuiltError) + ",\"message\":\"" +
           JsonEscape(language.String("prompt", "NotBuilt")) + "\"}";
}

std::optional<std::string> AnswerUnbuilt(const BridgeFunction& function, const ReplyTargetPtr& reply,
                                         const LanguageDocument& language, Log& log)
{
    log.WriteLog("[bridge][" + std::string(function.name) + "][not built]", false);
    const std::string text = UnbuiltReply(language);
    if (reply) {
        DeliverReply(reply, text);
        return std::nullopt;
    }
    // A call on any other route that has no callback gets only the log line.
    if (function.route == Route::Direct)
        return text;
    return std::nullopt;
}

} // namespace zym
