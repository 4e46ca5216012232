#pragma once
// The hidden main window: it owns the run's windows and services, accepts the messages of
// sibling programs (activate, reset compared version, restart, log off) and performs the
// shutdown in its fixed order. It never becomes visible.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>

namespace zym {
struct AppFolders;
class CTaskPool;
class CUserDatabase;
class Log;
class ProgramEngine;
class Session;
class StartConditions;
struct PageSession;
} // namespace zym

namespace zym::shell {

struct WebWindowParts;

// What the main window starts and stops besides its windows.
struct MainWindowParts
{
    const AppFolders& folders;
    StartConditions& conditions; // the main window's readiness, for the transfer engine
    PageSession& page;           // gets the UI config text
    const Session& session;      // the logged-in account
    CUserDatabase& userDatabase; // log-off forgets the saved log-in
    CTaskPool& operationPool;
    Log& log;
    std::atomic<bool>& shuttingDown;
    ProgramEngine* transfers = nullptr; // the transfer engine and its worker thread, once made
};

class PageCalls;
class CWebLogin;
class CLaunchpad;

class MainDialog : public QObject
{
    Q_OBJECT
public:
    MainDialog(WebWindowParts& windows, MainWindowParts& run, PageCalls& bridge);
    ~MainDialog() override;

    static constexpr const char* kTitle = "ZYM客户端";

    // Shows the login window's frame, without its page, and returns once it is painted.
    void ShowLoginFrame();
    // The initialisation that follows start-up: log, config.json, the login window's page; the
    // launchpad once that page has loaded.
    void Init();

    CWebLogin* LoginWindow() const { return login_; }
    CLaunchpad* Launchpad() const { return launchpad_; }
    // Shows the launchpad (loading its page the first time) and hides the login window.
    void ShowLaunchpad();
    // Runs zymClientCallback(event, text) in the launchpad's page.
    void CallLaunchpad(const QString& event, const QString& text);

    // The common shutdown sequence, then the end of the run.
    void ShutdownAndEnd();
    // The page's log-off: with transfers running the user confirms first; then the log-off
    // message's work (the saved log-in forgotten, shutdown, a new instance on the login window).
    void LogOffAsked();
    // Transfer tasks running now (both directions): the quit question warns of them.
    int RunningTransfers() const;
    bool ShutDown() const { return shutDown_; }

protected:
    bool event(QEvent* event) override;

private:
    void Activate();
    void LogOff();
    void MakeLaunchpad();
    void Shutdown();
    void StartSibling();

    WebWindowParts& windows_;
    MainWindowParts& run_;
    PageCalls& bridge_;
    QPointer<CWebLogin> login_;
    QPointer<CLaunchpad> launchpad_;
    bool shutDown_ = false;
};

} // namespace zym::shell
