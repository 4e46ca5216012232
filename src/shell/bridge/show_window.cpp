/*
 * Opens the web windows that page calls ask for. ShowWnd reads the argument and looks up the
 * remembered window for the sole and single types. OpenActionFor then picks one action: nothing,
 * re-targeting the living window, a modal child, or a new modeless window of the type's class.
 * Modal children run from a queued call on the application object, so the asking window finishes
 * its message first. ShowAuthorizationDlg takes its page and size from the language file and runs
 * the same way.
 */
#include "shell/bridge/show_window.h"

#include "bridge/web_window_rules.h"
#include "shell/windows/web_dialogs.h"
#include "shell/windows/web_window_parts.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zym::shell {

namespace {

// The modal loop runs from its own queued call, so the window whose message asked for it has
// finished handling that message and may itself be closed while the child is open.
void RunChildLater(WebWindowParts& context, PageCalls& bridge, const WebWindowPlace& place)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&context, &bridge, place] {
            // A queued call that arrives once shutdown has begun opens nothing.
            if (!context.shuttingDown)
                CChildWebDlg::RunModal(context, bridge, place);
        },
        Qt::QueuedConnection);
}

// The window is made with new and not deleted here; it is initialised before it is shown in front.
template <typename Window>
void OpenModeless(WebWindowParts& context, PageCalls& bridge, const WebWindowPlace& place)
{
    auto* window = new Window(context, bridge, place);
    window->InitDialog();
    window->ShowInFront();
}

} // namespace

void ShowWnd(WebWindowParts& context, PageCalls& bridge, const std::string& argument)
{
    const auto request = ParseShowWnd(argument);
    if (!request)
        return;
    const WebWindowPlace place{QString::fromStdString(request->url), request->resizable, request->width,
                               request->height};
    // Only the sole and single types have a slot; any other type reaches OpenActionFor with no
    // living window.
    QPointer<QObject>* slot = nullptr;
    if (request->type == WebWindowType::Sole)
        slot = &context.soleWindow;
    else if (request->type == WebWindowType::Single)
        slot = &context.singleWindow;
    // Null when the slot is empty, because the QPointer cleared when its window went, or when it
    // holds something that is not a CWebBaseDlg.
    auto* living = slot ? qobject_cast<CWebBaseDlg*>(slot->data()) : nullptr;

    switch (OpenActionFor(request->type, living != nullptr)) {
    case OpenAction::Nothing:
        return;
    // The living window is reused with the new address and size instead of opening a second one.
    case OpenAction::Retarget:
        living->Retarget(place);
        return;
    case OpenAction::RunModal:
        RunChildLater(context, bridge, place);
        return;
    case OpenAction::Create:
        break;
    }
    switch (request->type) {
    case WebWindowType::Sole:
        OpenModeless<CSoleWebDlg>(context, bridge, place);
        break;
    case WebWindowType::Single:
        OpenModeless<CSingleWebDlg>(context, bridge, place);
        break;
    // Covers the normal type and any other type for which OpenActionFor chose Create.
    default:
        OpenModeless<CWebDlg>(context, bridge, place);
        break;
    }
}

void ShowAuthorizationDlg(WebWindowParts& context, PageCalls& bridge)
{
    const std::string page = context.language.Html("authorization", "path");
    const LanguageRect rect = context.language.Rect("authorization", "window");
    // Without a rectangle in the language file the page still gets a usable size.
    const bool hasRect = rect.right > rect.left && rect.bottom > rect.top;
    // For example, left 100, right 700, top 50 and bottom 450 give 600 by 400; an empty or
    // inverted rectangle falls back to 600 by 400.
    const int width = hasRect ? rect.right - rect.left : 600;
    const int height = hasRect ? rect.bottom - rect.top : 400;
    const QString address = QString::fromStdString(
        PageAddress(context.uiFolder.toStdString(), page.empty() ? "authorization.html" : page));
    // The false makes the window non-resizable.
    RunChildLater(context, bridge, {address, false, width, height});
}

} // namespace zym::shell
