#pragma once
// The native end of ZYMClient: one synchronous call from a page, read by the catalogue's
// rules and sent on its route (direct answer, window message with a PendingCall, task).
#include "ops/page_reply.h"
#include "shell/windows/page_calls.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <atomic>

namespace zym {
class HandlerRegistry;
class LanguageDocument;
class Log;
class PendingCallList;
} // namespace zym

namespace zym::shell {

class WebPage;

// Runs the page's callback in the calling document, later, on the main thread. Dropped when
// the view or the document has gone.
class PageReplyTarget : public ReplyTarget
{
public:
    PageReplyTarget(WebPage* page, QString token, qint64 slot);
    void Deliver(const std::string& text) const override;

private:
    QPointer<WebPage> page_;
    QString token_;
    qint64 slot_;
};

class PageBridge : public PageCalls
{
public:
    // `uiFolder` without a trailing slash; `handlers` holds every page function.
    PageBridge(const HandlerRegistry& handlers, PendingCallList& pendingCalls, QString uiFolder,
               const LanguageDocument& language, Log& log)
        : handlers_(handlers), pendingCalls_(pendingCalls), uiFolder_(std::move(uiFolder)),
          language_(language), log_(log)
    {}

    // True for file addresses inside the UI folder: only those pages get ZYMClient.
    bool IsUiAddress(const QUrl& url) const override;

    // One call from the page script (JSON {"f":name,"a":[text or null,...],"t":token});
    // returns the JSON the script reads: {"v":answer} for a value, {"s":slot,"c":index}
    // for a call that will be answered later through the callback at index, {} otherwise.
    QString Call(WebPage& page, const QString& request) override;

    // A message that carries a PendingCall handle: HandleWindowMessage.
    void WindowMessage(CWebBaseDlg& window, int message, std::uintptr_t wParam) override;

private:
    const HandlerRegistry& handlers_;
    PendingCallList& pendingCalls_;
    const QString uiFolder_;
    const LanguageDocument& language_;
    Log& log_;
    std::atomic<qint64> nextSlot_{1};
};

} // namespace zym::shell
