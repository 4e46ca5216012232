/*
 * Turns what a failed connection reported into the text its row shows: each known transport detail
 * picks a prompt word, and the built-in English is used when the language file gives nothing.
 */
#include "transfer/failure_words.h"

namespace zym {

namespace {

std::string Word(const std::function<std::string(std::string_view)>& prompt, std::string_view word,
                 const char* fallback)
{
    std::string text = prompt ? prompt(word) : std::string();
    // A prompt that returns nothing, or returns the key itself, counts as untranslated, so the
    // fallback text is shown.
    return text.empty() || text == word ? std::string(fallback) : text;
}

} // namespace

std::string FailureWords(int code, const std::string& detail,
                         const std::function<std::string(std::string_view)>& prompt)
{
    if (detail == "curl error" || detail.empty()) {
        return Word(prompt, "ServiceUnreachable", "The service could not be reached");
    }
    if (detail == "short body") {
        return Word(prompt, "ServiceCutOff", "The connection to the service broke off");
    }
    constexpr std::string_view kStatus = "HTTP status ";
    if (detail == "http code" || detail.rfind(kStatus, 0) == 0) {
        // "HTTP status 503" keeps "503"; plain "http code" takes the number from code instead.
        const std::string status =
            detail == "http code" ? std::to_string(code) : detail.substr(kStatus.size());
        return Word(prompt, "ServiceRefused", "The service refused the request") + " (HTTP " + status + ")";
    }
    return detail;
}

} // namespace zym
