/*
 * A skinned progress dialog for a copy or a delete, and DialogProgress, through which a worker
 * thread drives it. Worker calls become actions queued to the application object on the main
 * thread. Send blocks the worker on the dialog's CallGate until the action has run or the dialog
 * has ended, while Post only queues. Ending the dialog, through done or the destructor, cancels
 * the closed token and marks the gate closed, so pending actions are skipped and waiting workers
 * are released.
 */
#include "shell/skin/copy_dlg.h"

#include "shell/skin/colour_theme.h"
#include "shell/skin/copy_message.h"

#include <QApplication>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <atomic>

namespace zym {

CCopyDlg::CCopyDlg(const LanguageDocument& language, Mode mode, QWidget* parent)
    : CSkinDlg(language, parent), mode_(mode), bar_(new QProgressBar(this))
{
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    // Without a loaded skin the default size and default rectangles apply.
    if (SkinLoaded()) {
        width = language.Width("copyfiledlg");
        height = language.Height("copyfiledlg");
        titleRect_ = language.Rect("copyfiledlg", "title");
        progressRect_ = language.Rect("copyfiledlg", "progress");
    }
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    setWindowTitle(Prompt(mode_ == Mode::Copy ? "Copy" : "Delete"));
    status_ = Prompt(mode_ == Mode::Copy ? "ReadyCopy" : "ReadyDelete");
    SetClientSize(width, height);
    if (QScreen* s = screen()) {
        // Centred on the screen, not on the parent window.
        move(s->geometry().center() - QPoint(width / 2, height / 2));
    }
}

CCopyDlg::~CCopyDlg()
{
    // Repeats done's shutdown for a dialog destroyed without done, so no worker stays blocked in
    // Send.
    closed_->Cancel();
    {
        std::lock_guard g(gate_->lock);
        gate_->closed = true;
    }
    gate_->wake.notify_all();
}

QString CCopyDlg::Prompt(const char* word) const
{
    return QString::fromStdString(language_.String("prompt", word));
}

QString CCopyDlg::Status(std::int64_t a, std::int64_t b) const
{
    if (mode_ == Mode::Copy) {
        // Copying fills two placeholders (done and total); Deleting fills one, the count.
        return QString::fromStdString(
            FillPlaceholders(Prompt("Copying").toStdString(), {std::to_string(a), std::to_string(b)}));
    }
    return QString::fromStdString(FillPlaceholders(Prompt("Deleting").toStdString(), {std::to_string(a)}));
}

void CCopyDlg::ShowReady()
{
    status_ = Prompt(mode_ == Mode::Copy ? "ReadyCopy" : "ReadyDelete");
    update();
}

void CCopyDlg::ShowCounted(std::int64_t total)
{
    // A copy shows 0 of total; a delete shows the total as its single number.
    status_ = mode_ == Mode::Copy ? Status(0, total) : Status(total, 0);
    update();
}

void CCopyDlg::ShowProgress(std::int64_t done, std::int64_t total)
{
    status_ = Status(done, total);
    if (total > 0) {
        // Integer percentage, e.g. 37 of 120 gives 30; a total of zero leaves the bar where it
        // was.
        bar_->setValue(static_cast<int>(done * 100 / total));
    }
    update();
}

void CCopyDlg::ShowFinished(std::int64_t total)
{
    status_ = Status(total, total);
    update();
    // The timer is tied to this dialog, so it is dropped if the dialog is destroyed first.
    QTimer::singleShot(1000, this, [this] { accept(); });
}

ClashAnswer CCopyDlg::AskClash(const std::string& name, bool folder, bool several)
{
    return CCopyMessage::AskModal(language_, name, folder, several, this);
}

void CCopyDlg::LayoutControls(int width, int height)
{
    bar_->setGeometry(Anchor(progressRect_, QRect(0, 0, width, height)));
}

void CCopyDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // This dialog keeps a white background whatever the skin, but for the dark colour theme.
    painter.fillRect(rect(), DarkPalette() ? Background() : QColor(Qt::white));
    painter.setFont(TextFont());
    painter.setPen(TextColour());
    painter.drawText(TitleBox(), Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignVCenter, status_);
}

void CCopyDlg::done(int result)
{
    closed_->Cancel(); // the work stops at its next check, whatever ended the dialog
    {
        std::lock_guard g(gate_->lock);
        // Setting closed under the lock before notifying lets a waiting Send see it in its
        // predicate and return.
        gate_->closed = true;
    }
    gate_->wake.notify_all();
    QDialog::done(result);
}

void DialogProgress::Send(std::function<void(CCopyDlg&)> action) const
{
    // A closed dialog takes no more messages; not even waiting for the main thread, which may be
    // busy shutting down and waiting for this very task.
    if (closed_->IsCancelled()) {
        return;
    }
    QPointer<CCopyDlg> dialog = dialog_;
    auto ran = std::make_shared<bool>(false); // guarded by the gate's lock
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [dialog, gate = gate_, ran, action = std::move(action)] {
            bool closed;
            {
                std::lock_guard g(gate->lock);
                // Read under the lock and released before the action runs, because AskClash runs a
                // nested modal loop.
                closed = gate->closed;
            }
            // The QPointer is null once the dialog is deleted; a hidden dialog also gets nothing.
            if (!closed && dialog && dialog->isVisible()) {
                action(*dialog);
            }
            {
                std::lock_guard g(gate->lock);
                *ran = true;
            }
            gate->wake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock g(gate_->lock);
    // Either flag ends the wait; if the dialog ends before the queued call runs, the worker
    // returns without it.
    gate_->wake.wait(g, [&] { return *ran || gate_->closed; });
}

void DialogProgress::Post(std::function<void(CCopyDlg&)> action) const
{
    if (closed_->IsCancelled()) {
        return;
    }
    QPointer<CCopyDlg> dialog = dialog_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [dialog, action = std::move(action)] {
            // Post does not wait, so this may run long after the worker moved on; it still needs a
            // live, visible dialog.
            if (dialog && dialog->isVisible()) {
                action(*dialog);
            }
        },
        Qt::QueuedConnection);
}

void DialogProgress::Ready()
{
    Send([](CCopyDlg& d) { d.ShowReady(); });
}

void DialogProgress::Counted(std::int64_t total)
{
    Send([total](CCopyDlg& d) { d.ShowCounted(total); });
}

void DialogProgress::Progress(std::int64_t done, std::int64_t total)
{
    Send([done, total](CCopyDlg& d) { d.ShowProgress(done, total); });
}

void DialogProgress::Finished(std::int64_t total)
{
    Post([total](CCopyDlg& d) { d.ShowFinished(total); });
}

void DialogProgress::Close()
{
    // Queued like Finished, so a worker ending its task never waits on the main thread.
    Post([](CCopyDlg& d) { d.close(); });
}

bool DialogProgress::Visible() const
{
    auto visible = std::make_shared<std::atomic<bool>>(false);
    // True only if the action ran, that is, the dialog still existed and was visible when the main
    // thread took the call.
    Send([visible](CCopyDlg&) { visible->store(true); });
    return visible->load();
}

ClashAnswer DialogProgress::Ask(const std::string& name, bool folder, bool several)
{
    // Written on the main thread while this thread may have stopped waiting (the dialog ended).
    struct Shared
    {
        std::mutex lock;
        // Close is the answer whenever the action never runs.
        ClashAnswer answer{ClashButton::Close, false};
    };
    auto shared = std::make_shared<Shared>();
    Send([shared, name, folder, several](CCopyDlg& d) {
        const ClashAnswer answer = d.AskClash(name, folder, several);
        std::lock_guard g(shared->lock);
        shared->answer = answer;
    });
    // Pairs with the lambda's locked write: Send may have returned because the dialog ended while
    // the question is still open, and the shared object outlives both sides.
    std::lock_guard g(shared->lock);
    return shared->answer;
}

} // namespace zym
