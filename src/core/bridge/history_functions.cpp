/*
 * Registers getHistory and clearHistory on the queue that the `queue` function returns at each
 * call, so a login made after registration is seen.
 */
#include "bridge/history_functions.h"

#include "app/language_document.h"
#include "bridge/handler_registry.h"
#include "bridge/queueing_functions.h"
#include "store/trans_database.h"
#include "transfer/progress_texts.h"

namespace zym {

void RegisterHistoryFunctions(HandlerRegistry& registry, const std::function<CTransDatabase*()>& queue,
                              const LanguageDocument& language)
{
    registry.AddDirect("getHistory", [queue, &language](const ReadArguments& a) {
        // An empty `queue` function counts the same as no open queue.
        CTransDatabase* open = queue ? queue() : nullptr;
        if (open == nullptr || !open->History().IsOpen())
            return QueueClosedReply(language.String("prompt", "QueueClosed"));
        const PageRange range = ParsePageRange(a.text);
        TransferHistory& history = open->History();
        // When the count is unavailable it is reported as 0, but the requested page of rows is
        // still listed.
        return HistoryAnswer(history.Count().value_or(0), history.List(range.start, range.count));
    });
    registry.AddDirect("clearHistory", [queue](const ReadArguments&) {
        // Without an open queue, clearHistory still answers with an empty value.
        if (CTransDatabase* open = queue ? queue() : nullptr)
            open->History().Clear();
        return std::string();
    });
}

} // namespace zym
