#pragma once
// getHistory and clearHistory: the finished transfers of the logged-in account (its queue's
// history), newest first, and forgetting them. Without an open queue (no login yet) the reader
// answers as addFile does then (QueueClosedReply) and clearing does nothing.
#include <functional>

namespace zym {

class CTransDatabase;
class HandlerRegistry;
class LanguageDocument;

// getHistory's argument {"start":N,"count":M} (100 rows from 0 when missing, all when count is
// negative); its answer as HistoryAnswer writes it.
void RegisterHistoryFunctions(HandlerRegistry& registry, const std::function<CTransDatabase*()>& queue,
                              const LanguageDocument& language);

} // namespace zym
