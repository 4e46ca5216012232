/*
 * Writes a JSON report of every top-level CWebBaseDlg window, together with the primary screen's
 * available area, to the file named by ZYM_WINDOW_REPORT. NoteWindowsChanged schedules WriteReport
 * as a queued call on the application object. The writeScheduled flag folds any number of notes
 * made before that call runs into a single write. In a build without ZYM_TEST_HOOKS the path is
 * empty and nothing is ever scheduled.
 */
#include "shell/windows/window_report.h"

#include "shell/windows/web_base_dlg.h"
#include "shell/windows/web_page.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QSaveFile>
#include <QScreen>

namespace zym::shell {

namespace {

// A test hook: a build without them never writes the report.
const QString& ReportPath()
{
#ifdef ZYM_TEST_HOOKS
    // The variable is read once, on the first call; later changes to the environment are not seen.
    static const QString path = qEnvironmentVariable("ZYM_WINDOW_REPORT");
#else
    static const QString path;
#endif
    return path;
}

// Set when a write is queued and reset as WriteReport starts, so any note after that point queues
// a fresh write.
bool writeScheduled = false;

const char* KindName(CWebBaseDlg::Kind kind)
{
    switch (kind) {
    case CWebBaseDlg::Kind::Normal:
        return "normal";
    case CWebBaseDlg::Kind::Sole:
        return "sole";
    case CWebBaseDlg::Kind::Single:
        return "single";
    case CWebBaseDlg::Kind::Child:
        return "child";
    case CWebBaseDlg::Kind::Login:
        return "login";
    case CWebBaseDlg::Kind::Launchpad:
        return "launchpad";
    }
    // Any value outside the listed kinds gets an empty name.
    return "";
}

QJsonObject RectJson(const QRect& r)
{
    return {{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
}

void WriteReport()
{
    // The flag is reset first, so a change noted from here on schedules another write.
    writeScheduled = false;
    QJsonArray windows;
    const QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Top-level widgets that are not web windows are left out of the report.
        auto* window = qobject_cast<CWebBaseDlg*>(widget);
        if (!window)
            continue;
        QJsonObject item = RectJson(window->geometry());
        item["kind"] = KindName(window->WindowKind());
        item["url"] = window->Page() ? window->Page()->url().toString() : QString();
        item["title"] = window->windowTitle();
        item["client"] = RectJson(window->ClientRectangle());
        item["visible"] = window->isVisible();
        item["icon"] = !window->windowIcon().isNull();
        item["maximised"] = window->isMaximized();
        item["resizable"] = window->IsResizable();
        item["minimumWidth"] = window->minimumWidth();
        item["minimumHeight"] = window->minimumHeight();
        item["modal"] = window == modal;
        // The colour theme its frame is drawn in (and its native dialogs take).
        item["dark"] = window->palette().color(QPalette::Window).lightness() < 128;
        windows.append(item);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QJsonObject report{{"screen", RectJson(screen ? screen->availableGeometry() : QRect())},
                             {"windows", windows}};
    // QSaveFile replaces the target only on commit, so a reader never sees a half-written report.
    // If the file fails to open, nothing is written.
    QSaveFile file(ReportPath());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(report).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

} // namespace

void NoteWindowsChanged()
{
    // Nothing is scheduled before the application object exists either.
    if (ReportPath().isEmpty() || writeScheduled || !QCoreApplication::instance())
        return;
    writeScheduled = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &WriteReport, Qt::QueuedConnection);
}

} // namespace zym::shell
