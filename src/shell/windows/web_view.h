#pragma once
// The browser view of a hosting window: its context menu follows UIDebug and dragged files
// are remembered for getDragFiles.
#include <QMimeData>
#include <QWebEngineView>

namespace zym::shell {

struct WebWindowParts;
class PageCalls;

class WebView : public QWebEngineView
{
    Q_OBJECT
public:
    WebView(WebWindowParts& context, PageCalls& bridge, QWidget* parent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void OpenDeveloperTools();
    void RememberDrag(const QMimeData* data);

    WebWindowParts& context_;
    PageCalls& bridge_;
};

} // namespace zym::shell
