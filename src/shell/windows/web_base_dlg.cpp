/*
 * Implements the base web window: a skinned frame whose client area holds one WebView and WebPage
 * built on the shared browser profile. Construction only lays out the client area. InitDialog runs
 * BeforeInit, then PrepareFrame (once: frame, icon, centred at the requested size), then MakeView
 * (once), then loads the stored address. Numbered messages reach event: close, title and frame
 * messages are handled here, and all others go to the bridge. CloseView detaches the page and
 * defers its deletion, and each visible change calls NoteWindowsChanged.
 */
#include "shell/windows/web_base_dlg.h"

#include "bridge/web_window_rules.h"
#include "bridge/window_messages.h"
#include "shell/context/window_message.h"
#include "shell/windows/browser_profile.h"
#include "shell/windows/page_calls.h"
#include "shell/windows/web_page.h"
#include "shell/windows/web_view.h"
#include "shell/windows/web_window_parts.h"
#include "shell/windows/window_report.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineScript>

namespace zym::shell {

namespace {

WindowRect WorkArea(const QWidget& widget)
{
    // With no screen for the widget the primary screen is used; with no screen at all, a fixed
    // rectangle at the origin is used.
    const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {area.x(), area.y(), area.width(), area.height()};
}

bool IsFrameMessage(int message)
{
    // kFrameMsgRepaint is not in this set; event produces it only from kMsgTitleChanged.
    return message == kFrameMsgNothing || message == kFrameMsgMinimise || message == kFrameMsgMaximise ||
           message == kFrameMsgClose;
}

} // namespace

// Negative requested sizes are clamped to 0.
CWebBaseDlg::CWebBaseDlg(WebWindowParts& parts, PageCalls& bridge, Kind kind, const WebWindowPlace& place)
    : context_(parts), bridge_(bridge), kind_(kind), address_(place.address), resizable_(place.resizable),
      width_(std::max(place.width, 0)), height_(std::max(place.height, 0))
{
    // Zero margins let the view fill the client area.
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    NoteWindowsChanged();
}

void CWebBaseDlg::MakeView()
{
    if (view_)
        return;
    view_ = new WebView(context_, bridge_, ClientArea());
    // The page uses the profile from SetUpBrowserProfile and has this window as its parent.
    page_ = new WebPage(BrowserProfile(), context_, bridge_, this);
    view_->setPage(page_);
    ClientArea()->layout()->addWidget(view_);

    // The posted kMsgTitleChanged comes back through event as a frame repaint.
    connect(page_, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        setWindowTitle(title);
        PostWindowMessage(this, kMsgTitleChanged);
        NoteWindowsChanged();
    });
    // Set on any finished load, whether it succeeded or failed, and never reset.
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) { pageLoaded_ = true; });
    connect(page_, &QWebEnginePage::urlChanged, this, [] { NoteWindowsChanged(); });
    ViewMade();
    NoteWindowsChanged();
}

CWebBaseDlg::~CWebBaseDlg()
{
    CloseView();
    NoteWindowsChanged();
}

void CWebBaseDlg::InitFrameForKind()
{
    InitWebFrame(QString::fromStdString(context_.installFolder), resizable_);
}

void CWebBaseDlg::PrepareFrame()
{
    if (framePrepared_)
        return;
    // Set before the frame is drawn, so ShowFrame followed by InitDialog draws the frame only
    // once.
    framePrepared_ = true;
    InitFrameForKind();
    setWindowIcon(QApplication::windowIcon());
    PlaceCentred();
}

void CWebBaseDlg::ShowFrame()
{
    PrepareFrame();
    ShowInFront();
}

void CWebBaseDlg::InitDialog()
{
    BeforeInit();
    PrepareFrame();
    MakeView();
    // With an empty address the view is made but nothing is loaded; clearing the address keeps a
    // later InitDialog from loading it again.
    if (!address_.isEmpty())
        Load(QUrl(address_));
    address_.clear();
}

void CWebBaseDlg::ShowInFront()
{
    // show alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void CWebBaseDlg::SetRequestedSize(int width, int height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
}

QSize CWebBaseDlg::OuterSize(int width, int height) const
{
    // Only the frame's horizontal and vertical margin sums enter the computation, together with
    // the work area.
    const FrameMargins m = ClientMargins(Skin(), false, 0);
    const WindowRect r = zym::OuterSize(width, height, {m.left + m.right, m.top + m.bottom}, WorkArea(*this));
    return QSize(r.width, r.height);
}

void CWebBaseDlg::ApplyMinimumSize()
{
    // The client never gets smaller than requested (nor the window larger than the screen).
    setMinimumSize(OuterSize(width_, height_));
}

void CWebBaseDlg::PlaceCentred()
{
    const FrameMargins m = ClientMargins(Skin(), false, 0);
    const WindowRect r =
        CentredWindow(width_, height_, {m.left + m.right, m.top + m.bottom}, WorkArea(*this));
    // The minimum size is set before the geometry, so both use the same request.
    ApplyMinimumSize();
    setGeometry(r.x, r.y, r.width, r.height);
}

void CWebBaseDlg::Retarget(const WebWindowPlace& place)
{
    resizable_ = place.resizable;
    SetRequestedSize(place.width, place.height);
    // Loads into the existing page and does nothing once the view is closed.
    Load(QUrl(place.address));
    InitFrameForKind();
    // A maximised window is restored first so that the new size can take effect.
    if (isMaximized())
        showNormal();
    const FrameMargins m = ClientMargins(Skin(), false, 0);
    const QRect g = geometry();
    const WindowRect r = ResizedInPlace({g.x(), g.y(), g.width(), g.height()}, width_, height_,
                                        {m.left + m.right, m.top + m.bottom}, WorkArea(*this));
    setMinimumSize(0, 0); // a smaller request must be able to shrink the window
    setGeometry(r.x, r.y, r.width, r.height);
    // The minimum comes back only after the window has its new size.
    ApplyMinimumSize();
    raise();
    ShowInFront();
}

void CWebBaseDlg::Load(const QUrl& url)
{
    if (page_)
        page_->load(url);
}

void CWebBaseDlg::RunScript(const QString& script)
{
    if (page_)
        page_->runJavaScript(script, QWebEngineScript::MainWorld);
}

void CWebBaseDlg::CloseView()
{
    if (!page_)
        return;
    // The page goes later, after the event that closes it has been handled.
    WebPage* page = page_;
    // Clearing page_ first makes Load, RunScript and a second CloseView do nothing. Disconnecting
    // stops the title and load handlers from touching this window.
    page_ = nullptr;
    page->disconnect(this);
    page->deleteLater();
    NoteWindowsChanged();
}

bool CWebBaseDlg::event(QEvent* event)
{
    // These events report a visible change and then still fall through to the message check below.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
    case QEvent::PaletteChange: // the colour theme
        NoteWindowsChanged();
        break;
    default:
        break;
    }
    if (event->type() != WindowMessageEvent::EventType())
        return CSkinBaseDlg::event(event);
    auto* message = static_cast<WindowMessageEvent*>(event);
    // close() goes through closeEvent, so the kind's OnCancel decides what closing does.
    if (message->message == kMsgClose)
        close();
    else if (message->message == kMsgTitleChanged)
        FrameMessage(kFrameMsgRepaint);
    else if (IsFrameMessage(message->message))
        FrameMessage(message->message);
    else
        bridge_.WindowMessage(*this, message->message, message->wParam);
    // Every window message is consumed here, including ones the bridge ignores.
    return true;
}

void CWebBaseDlg::closeEvent(QCloseEvent* event)
{
    OnCancel(event);
}

void CWebBaseDlg::changeEvent(QEvent* event)
{
    CSkinBaseDlg::changeEvent(event);
    // Queued, so the geometry is fitted after the state change has finished.
    if (event->type() == QEvent::WindowStateChange)
        QMetaObject::invokeMethod(this, &CWebBaseDlg::FitWindowState, Qt::QueuedConnection);
}

void CWebBaseDlg::FitWindowState()
{
    // Without a window manager nobody resizes a frameless window that is maximised or restored;
    // with one, the geometry already matches and nothing happens here.
    const WindowRect area = WorkArea(*this);
    const QRect full(area.x, area.y, area.width, area.height);
    if (isMaximized()) {
        if (geometry() != full) {
            // The geometry is remembered only when the window does not already fill the work area.
            restoreGeometry_ = geometry();
            setGeometry(full);
            // An explicit geometry clears the maximised state; the window is still maximised.
            setWindowState(windowState() | Qt::WindowMaximized);
        }
    } else if (!isMinimized() && restoreGeometry_.isValid()) {
        // A window that no longer fills the work area keeps its place; restoreGeometry_ is cleared
        // either way.
        if (geometry() == full)
            setGeometry(restoreGeometry_);
        restoreGeometry_ = QRect();
    }
}

void CWebBaseDlg::OnCancel(QCloseEvent* event)
{
    CloseView();
    event->accept();
    // The base window deletes itself once closed; kinds that keep their window override OnCancel.
    deleteLater();
}

void CWebBaseDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape belongs to the page, not to the window.
    if (event->key() == Qt::Key_Escape) {
        // Escape is accepted here, so CSkinBaseDlg never sees it.
        event->accept();
        return;
    }
    CSkinBaseDlg::keyPressEvent(event);
}

} // namespace zym::shell
