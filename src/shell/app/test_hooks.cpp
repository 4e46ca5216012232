#include "shell/app/test_hooks.h"

#ifdef ZYM_TEST_HOOKS
#include "platform/task_pool.h"
#include "shell/desktop/select_files_dialog.h"
#include "shell/windows/web_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <csignal>
#include <cstring>
#include <stdexcept>
#endif

namespace zym::shell {

// Read at run time, so the compiler cannot see the store is undefined and drop it.
int* volatile g_nowhere = nullptr;

#ifdef ZYM_TEST_HOOKS
// Calls itself with a 4 KiB frame until the thread's stack is gone (the depth limit is never
// reached: it only keeps the compiler from proving the recursion endless).
int OverflowStack(volatile char* outer, long depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(outer != nullptr ? outer[0] + 1 : 1);
    if (depth > (1L << 40))
        return frame[0];
    return OverflowStack(frame, depth + 1) + frame[0];
}

namespace {

class OverflowTask : public CBaseTask
{
public:
    void Run() override { OverflowStack(nullptr, 0); }
};

} // namespace
#endif

void TestCrashTrigger(const char* kind)
{
#ifdef ZYM_TEST_HOOKS
    if (std::strcmp(kind, "worker-overflow") == 0) {
        // On a worker of a task pool, the way the program runs its work: the crash report
        // must be written from that thread's own signal stack.
        static CTaskPool pool;
        static bool started = pool.Start(1) && pool.Post(std::make_unique<OverflowTask>());
        (void)started;
        return;
    }
    if (std::strcmp(kind, "abort") == 0)
        std::abort();
    if (std::strcmp(kind, "terminate") == 0)
        throw std::runtime_error("test crash: an exception nobody catches");
    *g_nowhere = 1;
#endif
}

#ifdef ZYM_TEST_HOOKS
namespace {

QStringList Strings(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out.push_back(v.toString());
    return out;
}

QList<QUrl> LocalUrls(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls.push_back(p.startsWith('/') ? QUrl::fromLocalFile(p) : QUrl(p));
    return urls;
}

// Replaces the field's text key by key, as a user who selected it all types, then Enter when asked.
void TypeInto(QLineEdit* widget, const QString& text, bool enter)
{
    widget->setFocus();
    widget->selectAll();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
    if (enter) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }
}

QJsonObject DialogRequest(const QJsonObject& request)
{
    const QString what = request.value("do").toString();
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* select = qobject_cast<CSelectFilesDialog*>(modal)) {
        if (what == "dialog")
            return {{"kind", select->ChoiceMode() == CSelectFilesDialog::Mode::Folder ? "folder" : "select"},
                    {"class", select->metaObject()->className()},
                    {"title", select->windowTitle()},
                    {"ok", select->OkButton()->text()},
                    {"folder", select->Folder()},
                    {"names", QJsonArray::fromStringList(select->Names())}};
        if (what == "dialog-select")
            return {{"ok", select->SelectNames(Strings(request.value("names")))}};
        if (what == "dialog-type") {
            TypeInto(select->NameField(), request.value("text").toString(), request.value("enter").toBool());
            return {{"ok", true}};
        }
        if (what == "dialog-accept") {
            QMetaObject::invokeMethod(select->OkButton(), &QPushButton::click, Qt::QueuedConnection);
            return {{"ok", true}};
        }
        if (what == "dialog-cancel") {
            QMetaObject::invokeMethod(select, &QDialog::reject, Qt::QueuedConnection);
            return {{"ok", true}};
        }
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (what == "dialog") {
            QJsonArray buttons;
            for (QAbstractButton* b : box->buttons())
                buttons.push_back(b->text());
            QAbstractButton* preferred = box->defaultButton();
            return {{"kind", "message"},
                    {"title", box->windowTitle()},
                    {"text", box->text()},
                    {"buttons", buttons},
                    {"default", preferred ? preferred->text() : QString()}};
        }
        if (what == "dialog-button") {
            // Pressed as a user presses it, after this answer has gone.
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == request.value("text").toString()) {
                    QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
                    return {{"ok", true}};
                }
            }
            return {{"ok", false}};
        }
    }
    if (auto* folder = qobject_cast<QFileDialog*>(modal)) {
        if (what == "dialog")
            return {{"kind", "folder"},
                    {"class", folder->metaObject()->className()},
                    {"title", folder->windowTitle()},
                    {"folder", folder->directory().absolutePath()}};
        if (what == "dialog-type") {
            auto* edit = folder->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!edit)
                return {{"ok", false}};
            edit->setText(request.value("text").toString());
            if (request.value("enter").toBool()) {
                // queued: the dialog closes on the key, after this answer has gone
                QMetaObject::invokeMethod(
                    edit,
                    [edit] {
                        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                        QApplication::sendEvent(edit, &press);
                    },
                    Qt::QueuedConnection);
            }
            return {{"ok", true}};
        }
        if (what == "dialog-accept") {
            QMetaObject::invokeMethod(folder, &QDialog::accept, Qt::QueuedConnection);
            return {{"ok", true}};
        }
        if (what == "dialog-cancel") {
            QMetaObject::invokeMethod(folder, &QDialog::reject, Qt::QueuedConnection);
            return {{"ok", true}};
        }
    }
    return {{"kind", "none"}};
}

// Sends a drag of the paths into the drawing widget of a visible page view (the first, or the
// first whose address contains `page`), as a drag from another program arrives. Without `drop`
// it leaves again; with it the drag moves to the point (page pixels) and is dropped there, so
// the page gets its own dragover and drop events as from a desktop drop. Hidden windows (the
// launchpad before login) have no drawing widget yet.
QJsonObject DragInto(const QJsonObject& request)
{
    const QStringList paths = Strings(request.value("paths"));
    const QString page = request.value("page").toString();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (WebView* view : top->findChildren<WebView*>()) {
            QWidget* target = view->focusProxy();
            if (!target || !view->url().toString().contains(page))
                continue;
            QMimeData data;
            data.setUrls(LocalUrls(paths));
            const double zoom = view->zoomFactor();
            const QPoint at = request.contains("x") ? QPointF(request.value("x").toDouble() * zoom,
                                                              request.value("y").toDouble() * zoom)
                                                          .toPoint()
                                                    : QPoint(10, 10);
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            if (!request.value("drop").toBool()) {
                QDragLeaveEvent leave;
                QApplication::sendEvent(target, &leave);
                return {{"ok", true}};
            }
            // The browser answers a move with the action the page chose in its dragover handler;
            // a page that does not take the drop leaves it ignored, and then nothing is dropped.
            QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            if (!move.isAccepted() || move.dropAction() == Qt::IgnoreAction) {
                QDragLeaveEvent leave;
                QApplication::sendEvent(target, &leave);
                return {{"ok", true}, {"dropped", false}};
            }
            QDropEvent drop(at, move.dropAction(), &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            return {{"ok", true}, {"dropped", drop.isAccepted()}};
        }
    }
    return {{"ok", false}};
}

// Moves the mouse to a point of the screen (global pixels) with the left button held, or with
// `release` lets the button go there: a drag the program runs follows the program's mouse events
// and reaches the windows of other programs through the display (the drop window of the
// drag-out test). Page input (puppeteer's mouse) starts such a drag but never reaches it.
QJsonObject Pointer(const QJsonObject& request)
{
    QWindow* window = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible()) {
            window = w;
            break;
        }
    }
    if (!window)
        return {{"ok", false}};
    const QPointF global(request.value("x").toDouble(), request.value("y").toDouble());
    const QPointF local = window->mapFromGlobal(global);
    const bool release = request.value("release").toBool();
    QMouseEvent event(release ? QEvent::MouseButtonRelease : QEvent::MouseMove, local, local, global,
                      release ? Qt::LeftButton : Qt::NoButton, release ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    return {{"ok", true}};
}

// Closes the visible window whose page address contains `page`, as its close button does.
QJsonObject CloseWindow(const QJsonObject& request)
{
    const QString page = request.value("page").toString();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (WebView* view : top->findChildren<WebView*>()) {
            if (view->url().toString().contains(page)) {
                QMetaObject::invokeMethod(top, &QWidget::close, Qt::QueuedConnection);
                return {{"ok", true}};
            }
        }
    }
    return {{"ok", false}};
}

QJsonObject Handle(const QJsonObject& request)
{
    const QString what = request.value("do").toString();
    if (what == "close")
        return CloseWindow(request);
    if (what.startsWith("dialog"))
        return DialogRequest(request);
    if (what == "clipboard-text")
        return {{"text", QApplication::clipboard()->text()},
                {"formats", QJsonArray::fromStringList(QApplication::clipboard()->mimeData()->formats())}};
    if (what == "clipboard-files") {
        // As GNOME Files puts a copied selection: a URI list, its own copy marker and the paths
        // as text.
        auto* data = new QMimeData;
        const QStringList paths = Strings(request.value("paths"));
        const QList<QUrl> urls = LocalUrls(paths);
        data->setUrls(urls);
        QByteArray marker = "copy";
        for (const QUrl& u : urls)
            marker += '\n' + u.toEncoded();
        data->setData(QStringLiteral("x-special/gnome-copied-files"), marker);
        data->setText(paths.join('\n'));
        QApplication::clipboard()->setMimeData(data);
        return {{"ok", true}};
    }
    if (what == "drag")
        return DragInto(request);
    if (what == "pointer")
        return Pointer(request);
    // The person switched to another program: no window of this one is active.
    if (what == "deactivate") {
        QApplication::setActiveWindow(nullptr);
        return {{"ok", QApplication::activeWindow() == nullptr}};
    }
    return {{"error", "unknown request"}};
}

void StartControl(QObject* owner, const QString& path)
{
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(owner);
    if (!server->listen(path))
        return;
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                if (!socket->canReadLine())
                    return;
                const QJsonObject request = QJsonDocument::fromJson(socket->readLine()).object();
                socket->write(QJsonDocument(Handle(request)).toJson(QJsonDocument::Compact) + '\n');
                socket->flush();
            });
        }
    });
}

} // namespace
#endif

void StartTestHooks(QObject* owner)
{
#ifdef ZYM_TEST_HOOKS
    const QString control = qEnvironmentVariable("ZYM_TEST_CONTROL");
    if (!control.isEmpty())
        StartControl(owner, control);
    static QByteArray crash = qgetenv("ZYM_TEST_CRASH");
    if (crash.isEmpty())
        return;
    // Once the first page has loaded, so the browser's own threads and handlers are all up; a
    // page that does not load in time does not keep the crash from happening.
    const auto fire = [] {
        TestCrashTrigger(crash.constData());
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (WebView* view : top->findChildren<WebView*>())
            QObject::connect(view, &QWebEngineView::loadFinished, owner, fire);
    }
    QTimer::singleShot(5000, owner, fire);
#endif
}

} // namespace zym::shell
