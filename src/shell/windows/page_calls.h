#pragma once
// What a web window hands on to the bridge above it: its page's calls through the prompt
// channel and the numbered messages those calls post to the window. The bridge
// (bridge/page_bridge.h) answers them; the windows know nothing else of it.
#include <QString>
#include <QUrl>
#include <cstdint>

namespace zym::shell {

class CWebBaseDlg;
class WebPage;

class PageCalls
{
public:
    virtual ~PageCalls() = default;

    // True for file addresses inside the UI folder: only those pages get ZYMClient.
    virtual bool IsUiAddress(const QUrl& url) const = 0;
    // One call from the page script; returns the JSON the script reads.
    virtual QString Call(WebPage& page, const QString& request) = 0;
    // A numbered message that is no frame message, posted to the window by a page call.
    virtual void WindowMessage(CWebBaseDlg& window, int message, std::uintptr_t wParam) = 0;
};

} // namespace zym::shell
