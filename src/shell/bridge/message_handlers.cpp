#include "shell/bridge/message_handlers.h"

#include "bridge/handler_registry.h"
#include "bridge/pending_call.h"
#include "bridge/window_messages.h"
#include "shell/bridge/show_window.h"
#include "shell/context/host_widget.h"
#include "shell/context/window_message.h"
#include "shell/desktop/drag_out.h"
#include "shell/windows/main_dialog.h"
#include "shell/windows/web_base_dlg.h"
#include "shell/windows/web_dialogs.h"
#include "shell/windows/web_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace zym::shell {

QString DragOutName(const std::string& argument)
{
    // A plain file name: the part after the last slash of what the page proposed.
    QString name =
        QJsonDocument::fromJson(QByteArray::fromStdString(argument)).object().value("name").toString();
    name = name.section('/', -1).trimmed();
    if (name.isEmpty() || name == "." || name == "..")
        name = QStringLiteral("download");
    return name;
}

void HandleWindowMessage(PendingCallList& pendingCalls, const HandlerRegistry& handlers, CWebBaseDlg& window,
                         int, std::uintptr_t wParam)
{
    auto call = pendingCalls.Claim(static_cast<std::uint32_t>(wParam));
    if (!call)
        return;
    const AsyncHandler* handler = handlers.FindAsync(call->function);
    if (!handler)
        return;
    PageCall pageCall;
    pageCall.args.proceed = true;
    pageCall.args.text = std::move(call->argument);
    pageCall.reply = std::move(call->reply);
    pageCall.host = &window;
    (*handler)(pageCall);
}

void RegisterWindowFunctions(HandlerRegistry& registry, WebWindowParts& context, PageCalls& calls)
{
    registry.AddAsync("showWnd",
                      [&context, &calls](PageCall& call) { ShowWnd(context, calls, call.args.text); });
    registry.AddAsync("showAuthorizationDlg", [&context, &calls](PageCall&) {
        // The call's record is not used and its callback is never called.
        ShowAuthorizationDlg(context, calls);
    });
    // Closing runs from the window's own message, after the page's call has returned.
    registry.AddAsync("closeWnd",
                      [](PageCall& call) { PostWindowMessage(HostWidget(call.host), kMsgClose); });
}

void RegisterMainWindowFunctions(HandlerRegistry& registry, MainDialog& mainDialog)
{
    registry.AddDirect("showLaunchpad", [&mainDialog](const ReadArguments&) {
        mainDialog.ShowLaunchpad();
        return std::string();
    });
    // Queued, so the page's call has returned before its window goes.
    registry.AddDirect("logOff", [&mainDialog](const ReadArguments&) {
        QMetaObject::invokeMethod(&mainDialog, &MainDialog::LogOffAsked, Qt::QueuedConnection);
        return std::string();
    });
    // The object list lives in the launchpad: the drag starts from its view.
    registry.AddDirect("dragOut", [&mainDialog](const ReadArguments& args) {
        CLaunchpad* launchpad = mainDialog.Launchpad();
        if (!launchpad || !launchpad->View())
            return std::string();
        const QString name = DragOutName(args.text);
        QPointer<CLaunchpad> guard(launchpad);
        StartDragOut(launchpad->View(), name, [guard](const DragOutOutcome& outcome) {
            if (!guard)
                return;
            const QByteArray answer =
                QJsonDocument(QJsonObject{{"saved", outcome.saved}, {"folder", outcome.folder}})
                    .toJson(QJsonDocument::Compact);
            // The answer as one JSON string literal: a folder's quotes and backslashes stay text.
            QByteArray literal =
                QJsonDocument(QJsonArray{QString::fromUtf8(answer)}).toJson(QJsonDocument::Compact);
            literal = literal.mid(1, literal.size() - 2);
            guard->RunScript(
                QStringLiteral("zymClientCallback('DragOut',%1);").arg(QString::fromUtf8(literal)));
        });
        return std::string();
    });
}

} // namespace zym::shell
