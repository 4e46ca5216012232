#include "shell/bridge/message_handlers.h"

#include "bridge/handler_registry.h"
#include "bridge/pending_call.h"
#include "bridge/window_messages.h"
#include "shell/bridge/show_window.h"
#include "shell/context/host_widget.h"
#include "shell/context/window_message.h"
#include "shell/windows/main_dialog.h"
#include "shell/windows/web_base_dlg.h"
#include "shell/windows/web_dialogs.h"

namespace zym::shell {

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
}

} // namespace zym::shell
