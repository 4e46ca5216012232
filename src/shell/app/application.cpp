#include "shell/app/application.h"

#include "app/app_folders.h"
#include "app/language_document.h"
#include "app/log.h"
#include "app/page_session.h"
#include "app/settings_store.h"
#include "bridge/account_functions.h"
#include "bridge/callback_rule_functions.h"
#include "bridge/credential_functions.h"
#include "bridge/direct_functions.h"
#include "bridge/handler_registry.h"
#include "bridge/history_functions.h"
#include "bridge/pending_call.h"
#include "bridge/program_engine.h"
#include "bridge/queueing_functions.h"
#include "bridge/settings_functions.h"
#include "bridge/window_messages.h"
#include "ops/login_targets.h"
#include "platform/crash_report.h"
#include "platform/folders.h"
#include "platform/machine_id.h"
#include "platform/startup_trace.h"
#include "platform/task_pool.h"
#include "service/proxy.h"
#include "service/session_call.h"
#include "shell/app/allocator_settings.h"
#include "shell/app/chromium_flags.h"
#include "shell/app/single_instance.h"
#include "shell/app/test_hooks.h"
#include "shell/bridge/bridge_script.h"
#include "shell/bridge/credential_handlers.h"
#include "shell/bridge/engine_queueing.h"
#include "shell/bridge/message_handlers.h"
#include "shell/bridge/page_bridge.h"
#include "shell/bridge/page_operations.h"
#include "shell/bridge/theme_functions.h"
#include "shell/context/drag_file_list.h"
#include "shell/context/window_message.h"
#include "shell/desktop/desktop_functions.h"
#include "shell/desktop/desktop_opener.h"
#include "shell/skin/colour_theme.h"
#include "shell/update/update_flow.h"
#include "shell/windows/browser_profile.h"
#include "shell/windows/main_dialog.h"
#include "shell/windows/web_dialogs.h"
#include "shell/windows/web_window_parts.h"
#include "store/trans_database.h"
#include "store/user_database.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QRandomGenerator>
#include <QWebEngineProfile>
#include <clocale>
#include <cstdlib>
#include <curl/curl.h>
#include <memory>
#include <vector>

namespace zym::shell {
namespace {

// The running program file.
QFileInfo ProgramFile()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
}

// The browser cache lives beside the program when that folder is writable (a build folder),
// else in the data folder (an installed program's folder is read-only).
QString CacheFolder(const AppFolders& folders)
{
    const QString install = QString::fromStdString(folders.installFolder);
    if (QFileInfo(install).isWritable())
        return install + "/CefCache";
    return QString::fromStdString(folders.dataFolder) + "/CefCache";
}

QString NewBridgeKey()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString key = QStringLiteral("zym-bridge:");
    for (quint32 w : words)
        key += QString::number(w, 16);
    return key;
}

const char* Locale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "";
}

// The pages' folder: UIPath when it names a folder holding the login page, else the installed
// one, so that a stale or mistyped setting never leaves a dead-end window.
QString ChooseUiFolder(const std::string& uiPath, const std::string& installed,
                       const LanguageDocument& language, Log& log)
{
    const QString fallback = QDir::cleanPath(QString::fromStdString(installed));
    if (uiPath.empty())
        return fallback;
    const QString chosen = QDir::cleanPath(QString::fromStdString(uiPath));
    const std::string page = language.Html("weblogin", "path");
    const QString loginPage =
        QDir(chosen).filePath(QString::fromStdString(page.empty() ? "login.html" : page));
    if (QFileInfo(chosen).isDir() && QFileInfo(loginPage).isFile())
        return chosen;
    log.WriteLog("[ui][" + uiPath + "][" +
                     (QFileInfo(chosen).isDir() ? "has no " + loginPage.toStdString()
                                                : std::string("no such folder")) +
                     "; using " + fallback.toStdString() + "]",
                 false);
    return fallback;
}

} // namespace

int RunApplication(int argc, char** argv)
{
    StartupMark("main");
    LimitAllocatorRetention();
    AppFolders folders;
    folders.InitFolders(ProgramFile().absolutePath().toStdString());
    const std::string versionText = ZYM_VERSION_TEXT;
    Session session; // the logged-in account every request and page signature uses
    // What the transfer engine waits for; the engine the program builds listens to this one.
    StartConditions engineConditions;
    LoginTargets logins{session, engineConditions};
    PageSession page;
    CTaskPool operationPool; // page-operation tasks, at most 3 threads
    // First of all, so that a crash anywhere later leaves its report.
    InstallCrashReport(folders.dataFolder + "/crash", ProgramFile().fileName().toStdString(), versionText);
    SettingsStore settings;
    StartupMark("settings read");

    // The browser reads its switches once, before the application object exists.
    SetChromiumFlags(RemoteDebuggingPort(settings.UIDebug()), settings.Hardware() != 0);
    PrepareOpenGl();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZYMClient"));
    // Every window and message box takes it; the web windows also draw it in their caption.
    QApplication::setWindowIcon(
        QIcon(QString::fromStdString(folders.installFolder) + "/image/zymclient.png"));
    QApplication::setQuitOnLastWindowClosed(false); // the hidden main window ends the run
    // Before the first frame is painted: the windows, frames and dialogs take its palette.
    ColourTheme theme([&settings] { return ThemeChoice(settings); });
    std::setlocale(LC_NUMERIC, "C");
    StartupMark("qt application");

    // One instance per user: a later start asks the first to show itself and ends.
    SingleInstance instance(QString::fromStdString(folders.dataFolder), ProcessLog());
    MainDialog* mainDialog = nullptr;
    // Messages that come while the login frame is being painted wait until the run is set up.
    std::vector<int> earlyMessages;
    if (instance.Acquire([&mainDialog, &earlyMessages](int message) {
            if (mainDialog)
                PostWindowMessage(mainDialog, message);
            else
                earlyMessages.push_back(message);
        }) == SingleInstance::Start::Handed)
        return 0;
    StartupMark("single instance");

    MakeFolders(folders.dataFolder);
    // A first start stores the language of the user's locale (an installer's choice elsewhere).
    settings.EnsureDefaults(LanguageFromLocale(Locale()));
    StartupMark("settings defaults");

    LanguageDocument language(folders.installFolder);
    page.language = settings.StartupLanguage(SystemLanguageId(Locale()));
    const std::string languageFile = LanguageFilePath(folders.installFolder, page.language);
    if (!language.Load(languageFile)) {
        // The windows still open at their size; their native texts stay empty.
        ProcessLog().WriteLog("[language][" + languageFile + "][cannot be read (" +
                                  std::to_string(language.LoadResult()) + "); built-in sizes used]",
                              false);
        language.LoadBuiltInSizes();
    }
    StartupMark("language document");

    CUserDatabase userDatabase(MachineId()); // opened below, before the login page asks for it
    std::atomic<bool> shuttingDown{false};
    // The shutdown sequence and the end of the run, asked for by a window or the update flow.
    const auto endRun = [&mainDialog] {
        if (mainDialog)
            mainDialog->ShutdownAndEnd();
    };
    PendingCallList pendingCalls; // page calls waiting for their window's message
    HandlerRegistry handlers;     // every page function, filled below
    DragFileList dragFiles;
    WebWindowParts windows{folders.installFolder,
                           folders.dataFolder,
                           ChooseUiFolder(settings.UIPath(), folders.defaultUiFolder, language, ProcessLog()),
                           NewBridgeKey(),
                           language,
                           settings,
                           ProcessLog(),
                           dragFiles,
                           shuttingDown,
                           endRun,
                           [&mainDialog] { return mainDialog ? mainDialog->RunningTransfers() : 0; },
                           {},
                           {}};
    MainWindowParts run{folders,      engineConditions, page,         session,
                        userDatabase, operationPool,    ProcessLog(), shuttingDown};
    PageBridge bridge(handlers, pendingCalls, windows.uiFolder, language, ProcessLog());
    // Outlives the main window, whose shutdown stops the pool that runs the update tasks.
    // Packages go to the user's private folder, never the shared temporary one.
    UpdateFlow update(settings, page, operationPool, language, versionText, folders.updateFolder,
                      shuttingDown, endRun);
    auto main = std::make_unique<MainDialog>(windows, run, bridge);
    // The user sees the login window's frame while the browser starts.
    main->ShowLoginFrame();
    mainDialog = main.get();
    for (int message : earlyMessages)
        PostWindowMessage(mainDialog, message); // handled once the event loop runs

    const QString cacheFolder = CacheFolder(folders);
    QDir().mkpath(cacheFolder);
    SetUpBrowserProfile(
        cacheFolder, QString::fromStdString(versionText),
        {{QStringLiteral("zym-bridge"), BridgeScriptSource(windows.bridgeKey, windows.uiFolder)},
         {QStringLiteral("zym-space-key"), SpaceKeyScriptSource()}});
    StartupMark("browser profile");

    // The account store; a damaged file is rebuilt empty, so the run goes on either way.
    const std::string userDatabasePath = folders.dataFolder + "/zymuser.db";
    if (!userDatabase.Open(userDatabasePath) || !userDatabase.InitUserDatabase())
        ProcessLog().WriteLog("[userdb][" + userDatabasePath +
                                  (QFileInfo(QString::fromStdString(userDatabasePath)).isDir()
                                       ? "][a folder has its name; running without the account store]"
                                       : "][open failed; running without the account store]"),
                              false);
    if (userDatabase.Repair() != DatabaseRepair::None)
        ProcessLog().WriteLog(RepairLogLine("userdb", userDatabasePath, userDatabase.Repair(),
                                            userDatabase.DamageCode(), "the account store"),
                              true);
    StartupMark("user database");

    curl_global_init(CURL_GLOBAL_ALL);
    operationPool.Start(3);
    ConfigureProcessProxy(settings.Proxy() != 0);
    page.defaultDisposition = settings.Disposition();

    SettingsFunctions settingsFunctions(settings, language, folders, page);
    ProgramEngine transfers(
        logins, folders.dataFolder, page, shuttingDown, operationPool, ProcessLog(), settings,
        [&language](std::string_view word) { return language.String("prompt", std::string(word)); });
    run.transfers = &transfers;
    StartupMark("engine made");
    settingsFunctions.SetTransferLimits(&transfers.Limits());
    const std::unique_ptr<DesktopOpener> opener = MakeDesktopOpener();
    // The login opens the account's transfer queue; until one is open the rules answer an error.
    // A rule a page sets goes into the engine's in-memory list as well as into the queue.
    CallbackRuleFunctions rules([&transfers] { return transfers.OpenQueue(); },
                                [&transfers](const CallbackRule& rule) { transfers.Engine().PutRule(rule); },
                                language, ProcessLog());
    // Every page function, registered by the module that owns it.
    RegisterSessionFunctions(handlers, session, page, engineConditions, ProcessLog());
    RegisterSettingsFunctions(handlers, settingsFunctions);
    RegisterHostFunctions(handlers, session, settings);
    RegisterDeviceFunctions(handlers);
    RegisterAccountFunctions(handlers, logins, operationPool, userDatabase, language);
    RegisterCredentialFunctions(handlers, logins, userDatabase, language, ProcessLog());
    RegisterKeyFileFunctions(handlers, logins, operationPool, language, ProcessLog());
    RegisterWindowFunctions(handlers, windows, bridge);
    RegisterMainWindowFunctions(handlers, *main);
    RegisterDesktopFunctions(handlers, dragFiles, settings, language, ProcessLog(), folders.dataFolder,
                             *opener, [&transfers](const std::string& path) {
                                 CTransDatabase* queue = transfers.OpenQueue();
                                 return queue != nullptr && queue->IsFinishedDownload(path);
                             });
    RegisterCallbackRuleFunctions(handlers, rules);
    RegisterThemeFunctions(handlers, theme, settings);
    QObject::connect(&theme, &ColourTheme::changed, &TellPagesTheTheme);
    RegisterHistoryFunctions(
        handlers, [&transfers] { return transfers.OpenQueue(); }, language);
    // What the copy, delete and queueing tasks need: the signed call, the texts and the log.
    const OpsServices services{[&session, &settings](const std::string& location) {
                                   return SessionCall(session, settings, location);
                               },
                               language, [&page] { return page.language.load(); }, ProcessLog()};
    RegisterPageOperationFunctions(
        handlers, services, session, operationPool,
        [&transfers](const std::string& bucket) { transfers.Engine().DiscardBucket(bucket); });
    StopLoadFlags stopLoad; // set by stopLoadDownload, read by the saveFile queueing
    RegisterQueueingFunctions(handlers, stopLoad);
    RegisterEngineQueueing(handlers, transfers, stopLoad, *main, services, operationPool);
    transfers.RegisterFunctions(handlers);
    StartupMark("page functions");
    main->Init();
    StartTestHooks(&app);
    update.Start();
    StartupMark("event loop");
    const int code = app.exec();

    // Pages go before the profile they use; then the main window and the instance lock.
    mainDialog = nullptr;
    main.reset();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<CWebBaseDlg*>(w))
            delete w;
    }
    ReleaseBrowserProfile();
    instance.Release();
    return code;
}

} // namespace zym::shell
