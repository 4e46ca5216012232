/*
 * Defines the window kinds built on CWebBaseDlg and the log-out question that the login window and
 * the launchpad share. Each constructor passes its Kind to the base. The sole and single kinds
 * register themselves in their WebWindowParts slot in BeforeInit and clear that slot in OnCancel
 * before handing the close on to the base. The child kind runs in a nested event loop that ends
 * when it emits finished or is destroyed. The login window and the launchpad ignore the close
 * event: the login window hides itself, and the launchpad asks AskLogOut whether to end the run.
 */
#include "shell/windows/web_dialogs.h"

#include "bridge/web_window_rules.h"
#include "platform/startup_trace.h"
#include "shell/context/message_box_texts.h"
#include "shell/windows/web_page.h"
#include "shell/windows/web_window_parts.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace zym::shell {

namespace {

// Used when the language document has no window rectangle: a usable page rather than an
// empty client area.
constexpr int kFallbackWidth = 900;
constexpr int kFallbackHeight = 600;

QString UiFolder(const WebWindowParts& context)
{
    return context.uiFolder;
}

// An empty page name from the language document falls back to the given file. For example, an
// empty launchpad path gives the address of launchpad.html in the UI folder.
QString PageAddressFor(const WebWindowParts& context, const std::string& page, const char* fallback)
{
    return QString::fromStdString(
        PageAddress(UiFolder(context).toStdString(), page.empty() ? fallback : page));
}

// Clears the slot only while it still holds this window, so closing a window that is not the
// registered one leaves the living registration in place.
void ClearSlot(QPointer<QObject>& slot, QObject* window)
{
    if (slot == window)
        slot = nullptr;
}

} // namespace

void AskLogOut(WebWindowParts& context)
{
    // Once shutdown has begun, no question is asked.
    if (context.shuttingDown)
        return;
    // A missing runningTransfers callback counts as no running transfers.
    const bool running = context.runningTransfers && context.runningTransfers() > 0;
    QString text = context.PromptText("logout");
    if (running)
        text += "\n\n" + context.PromptText("QuitRunning");
    QMessageBox box(running ? QMessageBox::Warning : QMessageBox::Question, context.PromptText("prompt"),
                    text, QMessageBox::Yes | QMessageBox::Cancel);
    UseInterfaceLanguage(box, context.language);
    SetButtonText(box, QMessageBox::Yes, context.PromptText("ButtonQuit"));
    // Enter must not end running transfers by accident.
    box.setDefaultButton(running ? QMessageBox::Cancel : QMessageBox::Yes);
    // Cancel, closing the box, or an unset endRun all leave the run going.
    if (box.exec() == QMessageBox::Yes && context.endRun)
        context.endRun();
}

CWebDlg::CWebDlg(WebWindowParts& parts, PageCalls& bridge, const WebWindowPlace& place)
    : CWebBaseDlg(parts, bridge, Kind::Normal, place)
{}

CSoleWebDlg::CSoleWebDlg(WebWindowParts& parts, PageCalls& bridge, const WebWindowPlace& place)
    : CWebBaseDlg(parts, bridge, Kind::Sole, place)
{}

void CSoleWebDlg::BeforeInit()
{
    // Registered before initialisation, so the slot holds this window from then until OnCancel.
    Context().soleWindow = this;
}

void CSoleWebDlg::OnCancel(QCloseEvent* event)
{
    // The slot is cleared before the base's cancel runs.
    ClearSlot(Context().soleWindow, this);
    CWebBaseDlg::OnCancel(event);
}

CSingleWebDlg::CSingleWebDlg(WebWindowParts& parts, PageCalls& bridge, const WebWindowPlace& place)
    : CWebBaseDlg(parts, bridge, Kind::Single, place)
{}

void CSingleWebDlg::BeforeInit()
{
    Context().singleWindow = this;
}

void CSingleWebDlg::OnCancel(QCloseEvent* event)
{
    ClearSlot(Context().singleWindow, this);
    CWebBaseDlg::OnCancel(event);
}

CChildWebDlg::CChildWebDlg(WebWindowParts& parts, PageCalls& bridge, const WebWindowPlace& place)
    : CWebBaseDlg(parts, bridge, Kind::Child, place)
{
    // Application modality blocks input to every other window while this one is open.
    setWindowModality(Qt::ApplicationModal);
}

void CChildWebDlg::RunModal(WebWindowParts& parts, PageCalls& bridge, const WebWindowPlace& place)
{
    // The QPointer becomes null if the window is destroyed while the loop runs, so the clean-up
    // below is skipped for a window that is already gone.
    QPointer<CChildWebDlg> window = new CChildWebDlg(parts, bridge, place);
    QEventLoop loop;
    // Either ending quits the loop: finished from OnCancel, or the window's destruction. Without
    // the destroyed connection, a window deleted elsewhere would leave loop.exec() waiting.
    connect(window, &CChildWebDlg::finished, &loop, &QEventLoop::quit);
    connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->InitDialog();
    window->ShowInFront();
    // Other messages, other pages' calls included, are still handled inside this loop.
    loop.exec();
    if (window) {
        window->CloseView();
        window->hide();
        window->deleteLater();
    }
}

void CChildWebDlg::OnCancel(QCloseEvent* event)
{
    // The dialog ends; the code that ran it closes the view.
    event->accept();
    // Lets RunModal's loop return so that it can close the view and free the window.
    emit finished();
}

CWebLogin::CWebLogin(WebWindowParts& parts, PageCalls& bridge)
    : CWebBaseDlg(parts, bridge, Kind::Login, {QString(), false, kFallbackWidth, kFallbackHeight})
{
    // The login window's size is the rectangle's right and bottom values; known before the
    // frame is first shown.
    const LanguageRect rect = parts.language.Rect("weblogin", "window");
    // Both values must be positive. For example, a rectangle of 0,0,420,560 asks for 420 by 560,
    // while an all-zero one keeps the 900 by 600 fallback.
    if (rect.right > 0 && rect.bottom > 0)
        SetRequestedSize(rect.right, rect.bottom);
}

void CWebLogin::ViewMade()
{
    // The connection is single-shot, so only the first finished load is marked.
    connect(
        Page(), &QWebEnginePage::loadFinished, this, [] { StartupMark("login page loaded"); },
        Qt::SingleShotConnection);
}

void CWebLogin::paintEvent(QPaintEvent* event)
{
    CWebBaseDlg::paintEvent(event);
    // This flag makes the marks and the framePainted signal happen once per window, on its first
    // paint only.
    if (framePainted_)
        return;
    framePainted_ = true;
    StartupMark("login frame painted");
    // The painted frame reaches the screen with this paint's flush, before the next queued call.
    QTimer::singleShot(0, this, [this] {
        StartupMark("login frame flushed");
        emit framePainted();
    });
}

void CWebLogin::BeforeInit()
{
    WebWindowParts& context = Context();
    // The login address is told whether a password lock is stored in zymuser.db.
    const bool locked = LockPasswordStored(context.dataFolder + "/zymuser.db");
    const std::string page = context.language.Html("weblogin", "path");
    SetAddress(QString::fromStdString(
        LoginAddress(UiFolder(context).toStdString(), page.empty() ? "login.html" : page, locked)));
}

void CWebLogin::InitFrameForKind()
{
    InitLoginFrame(QString::fromStdString(Context().installFolder));
    // The caption's close button asks the log-out question instead of closing the window.
    SetCloseButtonHook([this] { AskLogOut(Context()); });
}

void CWebLogin::OnCancel(QCloseEvent* event)
{
    // Ignored rather than accepted, so that hiding the last visible window never ends the run.
    event->ignore();
    hide();
}

CLaunchpad::CLaunchpad(WebWindowParts& parts, PageCalls& bridge)
    : CWebBaseDlg(parts, bridge, Kind::Launchpad, {QString(), true, kFallbackWidth, kFallbackHeight})
{}

void CLaunchpad::BeforeInit()
{
    SetResizableFlag(true);
}

void CLaunchpad::ShowLaunchpad()
{
    WebWindowParts& context = Context();
    // The window is sized and the page loaded only while no page has been loaded yet.
    if (!PageLoaded()) {
        const LanguageRect rect = context.language.Rect("launchpad", "window");
        // Here the rectangle is read as edges. For example, 100,50,1100,750 asks for 1000 by 700,
        // while an empty or inverted rectangle keeps the 900 by 600 fallback.
        if (rect.right > rect.left && rect.bottom > rect.top)
            SetRequestedSize(rect.right - rect.left, rect.bottom - rect.top);
        Load(QUrl(PageAddressFor(context, context.language.Html("launchpad", "path"), "launchpad.html")));
    }
    // Only a hidden window is centred, so a visible launchpad keeps its position.
    if (!isVisible())
        PlaceCentred();
    ShowInFront();
}

void CLaunchpad::OnCancel(QCloseEvent* event)
{
    // The window stays open; only a Yes in AskLogOut ends the run.
    event->ignore();
    AskLogOut(Context());
}

} // namespace zym::shell
