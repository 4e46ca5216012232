#pragma once
// The words a failed transfer's row shows. The connections name what they saw in the
// transport's terms ("curl error", "http code", "short body", "HTTP status 503"); the list
// shows what happened in the user's words, from the language file, with the HTTP status where
// there is one. Any other text (a local file's error, the service's own message) is kept.
#include <functional>
#include <string>
#include <string_view>

namespace zym {

std::string FailureWords(int code, const std::string& detail,
                         const std::function<std::string(std::string_view)>& prompt);

} // namespace zym
