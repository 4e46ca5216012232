#include "shell/windows/main_dialog.h"

#include "app/app_folders.h"
#include "app/log.h"
#include "app/page_session.h"
#include "app/ui_config.h"
#include "bridge/program_engine.h"
#include "bridge/window_messages.h"
#include "platform/startup_trace.h"
#include "platform/task_pool.h"
#include "service/session.h"
#include "shell/context/message_box_texts.h"
#include "shell/context/window_message.h"
#include "shell/desktop/crash_sender.h"
#include "shell/skin/copy_dlg.h"
#include "shell/skin/copy_message.h"
#include "shell/windows/web_dialogs.h"
#include "shell/windows/web_page.h"
#include "shell/windows/web_window_parts.h"
#include "store/user_database.h"
#include "transfer/start_conditions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <curl/curl.h>

namespace zym::shell {

MainDialog::MainDialog(WebWindowParts& windows, MainWindowParts& run, PageCalls& bridge)
    : windows_(windows), run_(run), bridge_(bridge)
{
    setObjectName(QString::fromUtf8(kTitle));
}

MainDialog::~MainDialog()
{
    if (!shutDown_)
        Shutdown();
}

void MainDialog::ShowLoginFrame()
{
    if (login_)
        return;
    login_ = new CWebLogin(windows_, bridge_);
    // The browser's start holds this thread for a while: the frame is painted first. Clicks wait
    // for the program's own loop; a display that never shows the window costs one second.
    QEventLoop loop;
    connect(login_, &CWebLogin::framePainted, &loop, &QEventLoop::quit);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    login_->ShowFrame();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    StartupMark("login frame waited");
}

void MainDialog::Init()
{
    run_.conditions.SetMainWindowReady(true);
    // A report an earlier run left for the crash reporter.
    StartCrashSender(run_.folders.installFolder, run_.folders.dataFolder + "/crash");
    run_.log.OpenLog(run_.folders.dataFolder + "/log");

    // config.json is always read from the install folder, whatever UIPath says.
    const UiConfig config = ReadUiConfig(run_.folders.defaultUiFolder + "/config.json");
    run_.page.configText = config.text;
    run_.page.configSource = config.source;
    StartupMark("log and config");

    // The engine runs from here on; its schedulers wait for a login and the page.
    if (run_.transfers)
        run_.transfers->Start();
    StartupMark("engine started");

    // The login window is the first window the user sees.
    // The program ends only through the shutdown sequence, never because the last visible
    // window went (the login window hides when a page closes it).
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // The login window is the first window the user sees; it computes its own address and size.
    // Its frame may be on the screen already (ShowLoginFrame); the view and page come now.
    if (!login_)
        login_ = new CWebLogin(windows_, bridge_);
    login_->InitDialog();
    StartupMark("login window made");
    login_->ShowInFront();
    StartupMark("login window shown");

    if (run_.transfers)
        run_.transfers->StartWorker();

    // The launchpad exists hidden once the login page has loaded (its view would hold up that
    // page); its own page loads when it is first shown.
    if (login_->Page())
        connect(login_->Page(), &QWebEnginePage::loadFinished, this, &MainDialog::MakeLaunchpad,
                Qt::SingleShotConnection);
    else
        MakeLaunchpad();
}

void MainDialog::MakeLaunchpad()
{
    if (launchpad_ || shutDown_)
        return;
    launchpad_ = new CLaunchpad(windows_, bridge_);
    launchpad_->InitDialog();
    StartupMark("launchpad made");
}

void MainDialog::ShowLaunchpad()
{
    // Only a logged-in account has a launchpad to see.
    if (shutDown_ || !run_.session.LoggedIn())
        return;
    MakeLaunchpad();
    launchpad_->ShowLaunchpad();
}

void MainDialog::CallLaunchpad(const QString& event, const QString& text)
{
    if (!launchpad_)
        return;
    // Both texts are ours (an event name and a JSON object of numbers): no quote to escape.
    launchpad_->RunScript(QStringLiteral("zymClientCallback('%1','%2');").arg(event, text));
}

void MainDialog::Activate()
{
    if (run_.session.LoggedIn()) {
        ShowLaunchpad();
        return;
    }
    if (login_) {
        login_->show();
        login_->raise();
        login_->activateWindow();
    }
}

bool MainDialog::event(QEvent* event)
{
    if (event->type() != WindowMessageEvent::EventType())
        return QObject::event(event);
    switch (static_cast<WindowMessageEvent*>(event)->message) {
    case kMsgActivate:
        Activate();
        break;
    case kMsgResetVersion:
        // The worker thread's compared version arrives with the update check.
        break;
    case kMsgRestart:
        Shutdown();
        StartSibling();
        QCoreApplication::exit(0);
        break;
    case kMsgLogOff:
        LogOff();
        break;
    default:
        break;
    }
    return true;
}

void MainDialog::Shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    // Open copy and delete dialogs (and their clash questions) go first: their tasks wait on
    // this thread, which is about to wait for those tasks. Ending a dialog cancels its task's
    // requests and releases a task that waits for it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* question = qobject_cast<CCopyMessage*>(window))
            static_cast<QDialog*>(question)->reject(); // answers "close"
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CCopyDlg*>(window))
            dialog->reject();
    }
    // Windows first, so no page can start more work; then the pools and the libraries. Shutdown
    // may run inside one of these windows' own handlers (its close button, a page's call), so
    // they are closed and hidden now and deleted once that handler has returned.
    for (CWebBaseDlg* window :
         {static_cast<CWebBaseDlg*>(login_.data()), static_cast<CWebBaseDlg*>(launchpad_.data())}) {
        if (!window)
            continue;
        window->CloseView();
        window->hide();
        window->deleteLater();
    }
    run_.shuttingDown = true;
    run_.operationPool.Stop();
    if (run_.transfers) {
        run_.transfers->StopWorker();
        run_.transfers->StopEngine(); // both managers, then the transfer pool
    }
    curl_global_cleanup();
    run_.log.CloseLog();
}

void MainDialog::LogOff()
{
    if (shutDown_)
        return;
    // Log-off forgets the saved log-in before the next instance starts.
    run_.userDatabase.ClearAccount();
    Shutdown();
    StartSibling();
    QCoreApplication::exit(0);
}

int MainDialog::RunningTransfers() const
{
    if (!run_.transfers)
        return 0;
    CTransferEngine& engine = run_.transfers->Engine();
    return engine.Downloads().ActiveCount() + engine.Uploads().ActiveCount();
}

void MainDialog::LogOffAsked()
{
    if (shutDown_)
        return;
    if (RunningTransfers() > 0) {
        QMessageBox box(QMessageBox::Warning, windows_.PromptText("prompt"),
                        windows_.PromptText("LogOffRunning"), QMessageBox::Yes | QMessageBox::Cancel);
        UseInterfaceLanguage(box, windows_.language);
        SetButtonText(box, QMessageBox::Yes, windows_.PromptText("ButtonLogOff"));
        // Enter must not end running transfers by accident.
        box.setDefaultButton(QMessageBox::Cancel);
        if (box.exec() != QMessageBox::Yes)
            return;
    }
    LogOff();
}

void MainDialog::ShutdownAndEnd()
{
    Shutdown();
    QCoreApplication::exit(0);
}

void MainDialog::StartSibling()
{
    const QString path = QString::fromStdString(run_.folders.installFolder) + "/Startover";
    if (QFileInfo(path).isExecutable())
        QProcess::startDetached(path,
                                {QStringLiteral("exe"), QString::number(QCoreApplication::applicationPid())});
}

} // namespace zym::shell
