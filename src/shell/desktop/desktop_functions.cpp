/*
 * Binds each page function name to its handler in the registry. Direct handlers answer at once
 * with a string, an empty one when there is nothing to say. Async handlers receive the call and
 * answer later through its reply, which the dialogs need because they run their own event loop.
 * The drag list, settings, language, log and opener are captured by reference and must outlive the
 * handlers. dataFolder and isFinished are captured by copy.
 */
#include "shell/desktop/desktop_functions.h"

#include "app/settings_store.h"
#include "bridge/desktop_answers.h"
#include "bridge/handler_registry.h"
#include "shell/context/drag_file_list.h"
#include "shell/context/host_widget.h"
#include "shell/desktop/account_list.h"
#include "shell/desktop/clipboard_functions.h"
#include "shell/desktop/desktop_notices.h"
#include "shell/desktop/dialog_functions.h"
#include "shell/desktop/open_functions.h"

namespace zym::shell {
namespace {

std::string GetDragFiles(const DragFileList& list)
{
    // Converts the dragged files to UTF-8 paths, in list order, for FileListAnswer.
    std::vector<std::string> paths;
    for (const QString& file : list.Get())
        paths.push_back(file.toStdString());
    return FileListAnswer(paths);
}

} // namespace

void RegisterDesktopFunctions(HandlerRegistry& registry, const DragFileList& dragFiles,
                              SettingsStore& settings, const LanguageDocument& language, Log& log,
                              std::string dataFolder, DesktopOpener& opener, FinishedDownloadCheck isFinished)
{
    registry.AddDirect("setClipboardData", [](const ReadArguments& a) {
        SetClipboardData(a.text);
        return std::string();
    });
    registry.AddDirect("getClipboardData", [](const ReadArguments&) { return GetClipboardData(); });
    registry.AddDirect("getDragFiles",
                       [&dragFiles](const ReadArguments&) { return GetDragFiles(dragFiles); });
    registry.AddAsync("selectFileDlg", [&settings, &language](PageCall& call) {
        // One function name serves both choices; the argument decides between folder and files.
        if (FolderChoiceArgument(call.args.text))
            RunSelectFolderDlg(settings, language, HostWidget(call.host), call.reply);
        else
            RunSelectFileDlg(settings, language, HostWidget(call.host), call.reply);
    });
    registry.AddAsync("saveFileDlg", [&settings, &language](PageCall& call) {
        RunSaveFileDlg(settings, language, HostWidget(call.host), call.reply);
    });
    registry.AddDirect("openUrl", [&opener, &log](const ReadArguments& a) {
        OpenUrl(a.text, opener, log);
        return std::string();
    });
    // isFinished is a by-value parameter that ends with this function, so the handler keeps its
    // own copy.
    registry.AddDirect("openDownload", [&opener, &log, isFinished](const ReadArguments& a) {
        OpenDownload(a.text, isFinished, opener, log);
        return std::string();
    });
    registry.AddDirect("getSaveFolder", [&settings](const ReadArguments&) {
        return SaveFolderAnswer(DefaultSaveFolder(settings).toStdString(), settings.AskSavePath());
    });
    registry.AddDirect("setSaveFolder", [&settings](const ReadArguments& a) {
        // The argument is optional: when SaveFolderAskArgument gives nothing, the setting stays as
        // it is; otherwise true stores 1 and false stores 0.
        if (const auto ask = SaveFolderAskArgument(a.text))
            settings.WriteInt(setting::kAskSavePath, *ask ? 1 : 0);
        return std::string();
    });
    registry.AddDirect("getAccounts", [&settings](const ReadArguments&) { return AccountsAnswer(settings); });
    registry.AddDirect("setAccounts", [&settings](const ReadArguments& a) {
        StoreAccounts(settings, a.text);
        return std::string();
    });
    registry.AddDirect("notify", [](const ReadArguments& a) {
        NotifyInBackground(a.text);
        return std::string();
    });
    registry.AddDirect("showProgress", [](const ReadArguments& a) {
        ShowTaskbarProgress(a.text);
        return std::string();
    });
    // dataFolder is copied into the handler for the same reason as isFinished.
    registry.AddDirect("openLogFolder", [&opener, dataFolder](const ReadArguments&) {
        OpenLogFolder(dataFolder, opener);
        return std::string();
    });
}

} // namespace zym::shell
