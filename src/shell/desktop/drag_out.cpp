#include "shell/desktop/drag_out.h"

#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace zym::shell {
namespace {

constexpr char kDirectSave[] = "XdndDirectSave0";
// A target that took the drop asks for the save right after it.
constexpr int kAnswerWaitMs = 10000;

// What the drag's data and the code after the drag share; `done` runs at most once.
struct DragOutJob
{
    std::function<void(const DragOutOutcome&)> done;

    void Finish(const DragOutOutcome& outcome)
    {
        if (!done)
            return;
        auto call = std::move(done);
        done = nullptr;
        call(outcome);
    }
};

xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window the drag names as its source to the target: the owner of the drag's selection.
xcb_window_t DragSourceWindow(xcb_connection_t* c)
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, Atom(c, "XdndSelection")), nullptr),
        &std::free);
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

// The protocol's first step: the proposed file name in the source window's property.
void OfferName(const QString& name)
{
    xcb_connection_t* c = X11Connection();
    if (!c)
        return;
    const xcb_window_t window = DragSourceWindow(c);
    if (window == XCB_WINDOW_NONE)
        return;
    const QByteArray bytes = name.toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, kDirectSave), Atom(c, "text/plain"), 8,
                        static_cast<std::uint32_t>(bytes.size()), bytes.constData());
    xcb_flush(c);
}

// The address the target wrote into the same property before asking for the save.
QByteArray ReadAnswer()
{
    xcb_connection_t* c = X11Connection();
    if (!c)
        return {};
    const xcb_window_t window = DragSourceWindow(c);
    if (window == XCB_WINDOW_NONE)
        return {};
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, Atom(c, kDirectSave), XCB_GET_PROPERTY_TYPE_ANY, 0, 16384),
            nullptr),
        &std::free);
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

class DragOutData : public QMimeData
{
public:
    explicit DragOutData(std::shared_ptr<DragOutJob> job) : job_(std::move(job)) {}

    QStringList formats() const override { return {QString::fromLatin1(kDirectSave)}; }
    bool hasFormat(const QString& format) const override { return format == QLatin1String(kDirectSave); }

protected:
    // Asked by the target after the drop: "S" once the folder is taken, "E" for an address that
    // is no local folder (the protocol's error answer: the target gives up and says so).
    QVariant retrieveData(const QString& format, QMetaType) const override
    {
        if (format != QLatin1String(kDirectSave))
            return {};
        const QString folder = DirectSaveFolder(ReadAnswer());
        if (folder.isEmpty())
            return QByteArray("E");
        // Queued: the target has its answer before the queueing starts.
        QMetaObject::invokeMethod(
            qApp,
            [job = job_, folder] {
                job->Finish({true, folder});
            },
            Qt::QueuedConnection);
        return QByteArray("S");
    }

private:
    std::shared_ptr<DragOutJob> job_;
};

} // namespace

QString DirectSaveFolder(const QByteArray& answer)
{
    const QUrl url = QUrl::fromEncoded(answer.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file"))
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost") &&
        host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
        return {};
    const QString path = url.path();
    if (!path.startsWith('/') || path.endsWith('/'))
        return {};
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        return {};
    return folder.absoluteFilePath();
}

void StartDragOut(QWidget* source, const QString& fileName, std::function<void(const DragOutOutcome&)> done)
{
    auto job = std::make_shared<DragOutJob>(DragOutJob{std::move(done)});
    QPointer<QWidget> guard(source);
    QTimer::singleShot(0, qApp, [guard, job, fileName] {
        if (!guard) {
            job->Finish({});
            return;
        }
        // Qt owns the drag from here: it lives on while a target still asks for its data.
        auto* drag = new QDrag(guard);
        drag->setMimeData(new DragOutData(job));
        // The drag's selection has its owner once the drag runs, in the drag's own loop.
        QTimer::singleShot(0, qApp, [fileName] { OfferName(fileName); });
        if (drag->exec(Qt::CopyAction, Qt::CopyAction) == Qt::IgnoreAction) {
            job->Finish({});
            return;
        }
        QTimer::singleShot(kAnswerWaitMs, qApp, [job] { job->Finish({}); });
    });
}

} // namespace zym::shell
