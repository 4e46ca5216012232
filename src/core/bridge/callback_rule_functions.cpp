/*
 * Turns the page's setCallFunctionInfo and getCallFunctionInfo calls into one bucket's
 * CallbackRule. The writer fills a rule from JSON members, saves it in the queue and hands it to
 * the engine sink. The reader fetches the bucket's rule from the queue and prints it as JSON.
 * queue_ is asked on every call, so each call sees whichever account queue is open then.
 */
#include "bridge/callback_rule_functions.h"

#include "app/language_document.h"
#include "app/log.h"
#include "bridge/handler_registry.h"
#include "bridge/queueing_functions.h"
#include "platform/json_text.h"
#include "store/trans_database.h"

#include <cjson/cJSON.h>
#include <memory>

namespace zym {

void CallbackRuleFunctions::SetCallFunctionInfo(std::string_view text)
{
    const auto args = JsonArgs::Parse(text);
    if (!args)
        return;
    // Missing members become "" or 0, so a partial object still stores a whole rule, for example
    // {"bucket":"b"} gives status 0, num 0.
    CallbackRule rule;
    rule.bucket = args->Text("bucket").value_or("");
    rule.regular = args->Text("regular").value_or("");
    rule.host = args->Text("url").value_or("");
    rule.status = static_cast<int>(args->Int("status").value_or(0));
    rule.num = static_cast<int>(args->Int("num").value_or(0));

    // Without a queue the rule goes neither into the table nor to the engine.
    CTransDatabase* queue = queue_ ? queue_() : nullptr;
    if (!queue) {
        log_.WriteLog("[setCallFunctionInfo][" + rule.bucket + "][no transfer queue is open]", true);
        return;
    }
    if (!queue->SaveRule(rule))
        log_.WriteLog("[setCallFunctionInfo][" + rule.bucket + "][SaveRule failed]", true);
    // The engine gets the rule whether or not SaveRule succeeded; a failed save is only logged.
    if (engine_)
        engine_(rule);
}

std::string CallbackRuleFunctions::GetCallFunctionInfo(std::string_view text)
{
    const auto args = JsonArgs::Parse(text);
    // A text that is not JSON is not refused: the lookup goes on with bucket "".
    const std::string bucket = args ? args->Text("bucket").value_or("") : std::string();
    CTransDatabase* queue = queue_ ? queue_() : nullptr;
    if (!queue) {
        log_.WriteLog("[getCallFunctionInfo][" + bucket + "][no transfer queue is open]", true);
        return QueueClosedReply(language_.String("prompt", "QueueClosed"));
    }
    const auto rule = queue->GetRule(bucket);
    if (!rule)
        return "{}";
    // unique_ptr frees the cJSON tree and the printed text on every return; the add order fixes
    // the member order the page reads.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> object(cJSON_CreateObject(), cJSON_Delete);
    cJSON_AddStringToObject(object.get(), "bucket", rule->bucket.c_str());
    cJSON_AddStringToObject(object.get(), "regular", rule->regular.c_str());
    cJSON_AddStringToObject(object.get(), "url", rule->host.c_str());
    cJSON_AddNumberToObject(object.get(), "status", rule->status);
    cJSON_AddNumberToObject(object.get(), "num", rule->num);
    std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_Print(object.get()), cJSON_free);
    return printed ? std::string(printed.get()) : std::string("{}");
}

void RegisterCallbackRuleFunctions(HandlerRegistry& registry, CallbackRuleFunctions& rules)
{
    // Both lambdas keep rules by reference, so it must outlive the registry; the empty answer
    // shows to the page as nothing.
    registry.AddDirect("setCallFunctionInfo", [&rules](const ReadArguments& a) {
        rules.SetCallFunctionInfo(a.text);
        return std::string();
    });
    registry.AddDirect("getCallFunctionInfo",
                       [&rules](const ReadArguments& a) { return rules.GetCallFunctionInfo(a.text); });
}

} // namespace zym
