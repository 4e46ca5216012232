#pragma once
// The page functions the shell answers, and the dispatch of the numbered messages that page
// calls send to their hosting window. Each message that carries a PendingCall handle claims the
// record first and runs the handler registered under the call's function name; a handle that
// names no live record (already claimed, or never made) is ignored.
#include <QString>
#include <cstdint>
#include <string>

namespace zym {
class HandlerRegistry;
class PendingCallList;
} // namespace zym

namespace zym::shell {

class CWebBaseDlg;
class MainDialog;
class PageCalls;
struct WebWindowParts;

// The file name dragOut proposes to the drop target, from the page's {"name": ...}: its last
// path part, "download" when that is empty, "." or "..".
QString DragOutName(const std::string& argument);

void HandleWindowMessage(PendingCallList& pendingCalls, const HandlerRegistry& handlers, CWebBaseDlg& window,
                         int message, std::uintptr_t wParam);

// showWnd, showAuthorizationDlg and closeWnd; the windows they open get `context` and `calls`.
void RegisterWindowFunctions(HandlerRegistry& registry, WebWindowParts& context, PageCalls& calls);
// showLaunchpad, logOff and dragOut (the drag starts from the launchpad's view).
void RegisterMainWindowFunctions(HandlerRegistry& registry, MainDialog& mainDialog);

} // namespace zym::shell
