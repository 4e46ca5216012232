/*
 * Holds the fixed table of page-callable functions and the rules that use it. FindFunction picks a
 * row by name. ReadCallArguments applies that row's argument rule to decide whether the call goes
 * on, which texts it carries and where its callback is. FormatAnswer turns a handler's value into
 * what the page sees, according to the row's answer kind. The table is constexpr and never
 * changes, so pointers and spans into it stay valid for the whole run.
 */
#include "bridge/catalogue.h"

#include <array>

namespace zym {
namespace {

using A = ArgRule;
using K = AnswerKind;
using R = Route;

// Columns: name, argument rule, 1-based callback position (0: none), answer kind, route, and the
// message name for Message routes. The row order is the registration order. Message names are
// listed per row, not built from the name: showWnd uses msgMain. closeWnd and showAuthorizationDlg
// travel as messages but answer nothing. changeUpload and changeDownload take a callback at
// position 2, yet answer None through a reporter.
constexpr std::array<BridgeFunction, 67> kCatalogue{{
    {"getAccessID", A::None, 0, K::Quoted, R::Direct, ""},
    {"getRamSignature", A::TextAndText2, 0, K::Quoted, R::Direct, ""},
    {"getSignature", A::TextRequired, 0, K::Quoted, R::Direct, ""},
    {"addFile", A::TextRequired, 2, K::Later, R::Message, "msgaddFile"},
    {"saveFile", A::TextRequired, 2, K::Later, R::Message, "msgsaveFile"},
    {"saveFileDlg", A::OnlyCallback, 1, K::Later, R::Message, "msgsaveFileDlg"},
    {"selectFileDlg", A::TextRequired, 2, K::Later, R::Message, "msgselectFileDlg"},
    {"getUpload", A::Text, 0, K::Text, R::Direct, ""},
    {"getDownload", A::Text, 0, K::Text, R::Direct, ""},
    {"startUpload", A::TextRequired, 2, K::Later, R::Task, ""},
    {"startDownload", A::TextRequired, 2, K::Later, R::Task, ""},
    {"stopUpload", A::TextRequired, 2, K::Later, R::Task, ""},
    {"stopDownload", A::TextRequired, 2, K::Later, R::Task, ""},
    {"deleteUpload", A::TextRequired, 2, K::Later, R::Task, ""},
    {"deleteDownload", A::TextRequired, 2, K::Later, R::Task, ""},
    {"getClipboardData", A::None, 0, K::Text, R::Direct, ""},
    {"getDragFiles", A::None, 0, K::Text, R::Direct, ""},
    {"deleteObject", A::TextRequired, 2, K::Later, R::Message, "msgdeleteObject"},
    {"copyObject", A::TextRequired, 2, K::Later, R::Message, "msgcopyObject"},
    {"changeUpload", A::Text, 2, K::None, R::Reporter, ""},
    {"changeDownload", A::Text, 2, K::None, R::Reporter, ""},
    {"getErrorLog", A::None, 0, K::Text, R::Direct, ""},
    {"loginByKey", A::TextRequired, 2, K::Later, R::Message, "msgloginByKey"},
    {"loginByFile", A::TextRequired, 2, K::Later, R::Message, "msgloginByFile"},
    {"setPassword", A::TextRequired, 2, K::Later, R::Message, "msgsetPassword"},
    {"loginPassword", A::TextRequired, 2, K::Later, R::Message, "msgloginPassword"},
    {"setServerLocation", A::TextRequired, 2, K::Later, R::Message, "msgsetServerLocation"},
    {"saveAuthorization", A::TextRequired, 2, K::Later, R::Message, "msgsaveAuthorization"},
    {"getDeviceEncoding", A::None, 0, K::Quoted, R::Direct, ""},
    {"showLaunchpad", A::None, 0, K::None, R::Direct, ""},
    {"setClipboardData", A::TextRequired, 0, K::None, R::Direct, ""},
    {"closeWnd", A::None, 0, K::None, R::Message, "msgcloseWnd"},
    {"showWnd", A::TextRequired, 2, K::None, R::Message, "msgMain"},
    {"clearPassword", A::None, 0, K::None, R::Direct, ""},
    {"showAuthorizationDlg", A::Text, 2, K::None, R::Message, "msgshowAuthorizationDlg"},
    {"getUIPath", A::None, 0, K::Quoted, R::Direct, ""},
    {"openLogFolder", A::None, 0, K::None, R::Direct, ""},
    {"deleteBucket", A::TextRequired, 2, K::Later, R::Message, "msgdeleteBucket"},
    {"changeHost", A::TextRequired, 0, K::Quoted, R::Direct, ""},
    {"loadFinish", A::None, 0, K::None, R::Direct, ""},
    {"configInfo", A::None, 0, K::Text, R::Direct, ""},
    {"setTransInfo", A::TextRequired, 0, K::None, R::Direct, ""},
    {"getTransInfo", A::None, 0, K::Text, R::Direct, ""},
    {"getCurrentLocation", A::None, 0, K::QuotedOrEmpty, R::Direct, ""},
    {"getCurrentHost", A::None, 0, K::QuotedOrEmpty, R::Direct, ""},
    {"setMetaObject", A::TextRequired, 2, K::Later, R::Task, ""},
    {"stopLoadDownload", A::TextRequired, 0, K::None, R::Direct, ""},
    {"openUrl", A::TextRequired, 0, K::None, R::Direct, ""},
    {"getCallFunctionInfo", A::TextRequired, 0, K::Text, R::Direct, ""},
    {"setCallFunctionInfo", A::TextRequired, 0, K::None, R::Direct, ""},
    {"gChangeLanguage", A::Text, 0, K::None, R::Direct, ""},
    {"gGetLanguage", A::None, 0, K::Text, R::Direct, ""},
    {"gAccountAction", A::TextAndText2, 0, K::Text, R::Direct, ""},
    {"setDefaultContentDisposition", A::Text, 0, K::None, R::Direct, ""},
    {"getDefaultContentDisposition", A::None, 0, K::Text, R::Direct, ""},
    // The pages' own service requests (new buckets and folders) that failed, for the error log.
    {"addErrorLog", A::TextRequired, 0, K::None, R::Direct, ""},
    // Ends the session as the log-off message does: the saved log-in is forgotten and the
    // program starts again on its login window.
    {"logOff", A::None, 0, K::None, R::Direct, ""},
    // The default download folder and whether every download asks for one.
    {"getSaveFolder", A::None, 0, K::Text, R::Direct, ""},
    {"setSaveFolder", A::TextRequired, 0, K::None, R::Direct, ""},
    // A finished download's file, or its folder, through the desktop's opener.
    {"openDownload", A::TextRequired, 0, K::None, R::Direct, ""},
    // The finished transfers kept across log-ins, and forgetting them.
    {"getHistory", A::Text, 0, K::Text, R::Direct, ""},
    {"clearHistory", A::None, 0, K::None, R::Direct, ""},
    // A desktop notification while no window is active; the task bar entry's progress.
    {"notify", A::TextRequired, 0, K::None, R::Direct, ""},
    {"showProgress", A::TextRequired, 0, K::None, R::Direct, ""},
    // A sync of a local folder with the open prefix: its plan, then the transfers queued.
    {"syncFolder", A::TextRequired, 2, K::Later, R::Task, ""},
    // The colour theme: the choice (desktop, light, dark) and whether the windows are dark now.
    {"getTheme", A::None, 0, K::Text, R::Direct, ""},
    {"setTheme", A::TextRequired, 0, K::None, R::Direct, ""},
}};

} // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const BridgeFunction> Catalogue()
{
    return kCatalogue;
}

// A linear scan over the table that returns the first row whose name matches exactly; "addfile"
// finds nothing.
const BridgeFunction* FindFunction(std::string_view name)
{
    for (const BridgeFunction& f : kCatalogue) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

// Text is returned as it is. Quoted wraps the value as given, so abc becomes "abc". QuotedOrEmpty
// does the same, except that "" stays "" instead of becoming two quotes. None and Later give
// nullopt, which the page sees as undefined.
std::optional<std::string> FormatAnswer(AnswerKind kind, const std::string& value)
{
    switch (kind) {
    case AnswerKind::Text:
        return value;
    case AnswerKind::Quoted:
        return "\"" + value + "\"";
    case AnswerKind::QuotedOrEmpty:
        return value.empty() ? std::string() : "\"" + value + "\"";
    case AnswerKind::None:
    case AnswerKind::Later:
        break;
    }
    return std::nullopt;
}

// For example, addFile (TextRequired, callback 2) called with ("{...}", fn) gives proceed, text
// "{...}" and callbackIndex 1. Called with only ("{...}") it still proceeds, with callbackIndex
// -1. Called with (fn) it stops, because the first argument is no string.
ReadArguments ReadCallArguments(const BridgeFunction& function, const std::vector<CallArgument>& args)
{
    ReadArguments read;
    const bool firstIsText = !args.empty() && args[0].has_value();
    switch (function.args) {
    // Returns before the shared tail, so text stays "" and the callback index is fixed at 0.
    case ArgRule::OnlyCallback:
        if (args.size() != 1)
            return read;
        read.proceed = true;
        read.callbackIndex = 0;
        return read;
    case ArgRule::TextRequired:
        if (!firstIsText)
            return read;
        break;
    case ArgRule::TextAndText2:
        // text2 is taken only from a string second argument; any other type leaves it "".
        if (args.size() >= 2 && args[1].has_value())
            read.text2 = *args[1];
        break;
    case ArgRule::None:
    case ArgRule::Text:
        break;
    }
    // None never copies a text, even when the page passed a string.
    if (firstIsText && function.args != ArgRule::None)
        read.text = *args[0];
    read.proceed = true;
    // Only the count of arguments is checked here, not the type of the one at the callback
    // position.
    if (function.callbackPosition > 0 && args.size() >= static_cast<std::size_t>(function.callbackPosition))
        read.callbackIndex = function.callbackPosition - 1;
    return read;
}

} // namespace zym
