#pragma once
// The windows that page calls open: showWnd (normal, sole, single, child) and the
// authorization window.
#include <string>

namespace zym::shell {

struct WebWindowParts;
class PageCalls;

// Opens, re-targets or runs modally the window the argument asks for; an argument that is not
// a JSON object, or an unknown type, opens nothing. The page's callback is never called.
void ShowWnd(WebWindowParts& context, PageCalls& bridge, const std::string& argument);

// Runs the authorization page in a modal, non-resizable window.
void ShowAuthorizationDlg(WebWindowParts& context, PageCalls& bridge);

} // namespace zym::shell
