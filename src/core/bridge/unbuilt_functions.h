#pragma once
// The answer to a catalogue function that has no handler in this program (every function has
// one; a unit test checks the catalogue against the registrations, so this is the net for a
// registration that went missing): {"error":kUnbuiltError,"message":<text "NotBuilt" of
// section "prompt">}, through its callback when it has one (a direct function without one
// returns that reply as its value), and one log line: no call is silent and no page waits
// forever.
#include "bridge/catalogue.h"
#include "ops/page_reply.h"

#include <optional>
#include <string>

namespace zym {

class LanguageDocument;
class Log;

inline constexpr int kUnbuiltError = 501;

// {"error":501,"message":"..."} in the interface language.
std::string UnbuiltReply(const LanguageDocument& language);

// Answers one call of a function without a handler. Returns the value a direct function
// gives back to the page (the reply itself when it has no callback), else nullopt.
std::optional<std::string> AnswerUnbuilt(const BridgeFunction& function, const ReplyTargetPtr& reply,
                                         const LanguageDocument& language, Log& log);

} // namespace zym
