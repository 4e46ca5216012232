// The progress dialog of a copy or a delete: a status line and a progress bar. The task reports
// through OperationProgress (DialogProgress below); closing the dialog cancels its token, and
// the task stops at its next item boundary.
#pragma once

#include "ops/operation_progress.h"
#include "shell/skin/skin_dlg.h"

#include <QPointer>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QProgressBar;

namespace zym {

// Where a worker waits for a call it handed to the main thread: woken when the call has run or
// when the dialog ends, whichever comes first, so a worker never waits on a main thread that
// is itself waiting for the workers (the program's shutdown).
struct CallGate
{
    std::mutex lock;
    std::condition_variable wake;
    bool closed = false; // the dialog has ended: no call runs any more
};

class CCopyDlg : public CSkinDlg
{
    Q_OBJECT

public:
    enum class Mode
    {
        Copy,
        Delete,
    };

    CCopyDlg(const LanguageDocument& language, Mode mode, QWidget* parent = nullptr);
    ~CCopyDlg() override;

    CancelTokenPtr ClosedToken() const { return closed_; }
    std::shared_ptr<CallGate> Gate() const { return gate_; }
    QString StatusText() const { return status_; }
    QProgressBar* ProgressBar() const { return bar_; }
    QRect TitleBox() const { return Anchor(titleRect_, rect()); }

    // The progress messages, on the main thread.
    void ShowReady();
    void ShowCounted(std::int64_t total);
    void ShowProgress(std::int64_t done, std::int64_t total);
    // Shows the end and closes the dialog as accepted one second later.
    void ShowFinished(std::int64_t total);
    ClashAnswer AskClash(const std::string& name, bool folder, bool several);

protected:
    void LayoutControls(int width, int height) override;
    void paintEvent(QPaintEvent* event) override;
    void done(int result) override;

private:
    QString Prompt(const char* word) const;
    QString Status(std::int64_t a, std::int64_t b) const;

    Mode mode_;
    QString status_;
    LanguageRect titleRect_, progressRect_;
    QProgressBar* bar_;
    CancelTokenPtr closed_ = std::make_shared<CancelToken>();
    std::shared_ptr<CallGate> gate_ = std::make_shared<CallGate>();
};

// OperationProgress of a task on a worker thread: each call runs on the main thread and waits
// for it there (Finished and Close are only queued), and only while the dialog exists and is
// visible; the wait ends when the dialog ends. Never call it from the main thread itself.
class DialogProgress : public OperationProgress
{
public:
    explicit DialogProgress(CCopyDlg* dialog)
        : dialog_(dialog), closed_(dialog->ClosedToken()), gate_(dialog->Gate())
    {}

    void Ready() override;
    void Counted(std::int64_t total) override;
    void Progress(std::int64_t done, std::int64_t total) override;
    void Finished(std::int64_t total) override;
    void Close() override;
    bool Visible() const override;
    CancelTokenPtr ClosedToken() const override { return closed_; }
    ClashAnswer Ask(const std::string& name, bool folder, bool several) override;

private:
    // The action may outlive the call (it runs later or never): it holds what it writes.
    void Send(std::function<void(CCopyDlg&)> action) const;
    void Post(std::function<void(CCopyDlg&)> action) const;

    QPointer<CCopyDlg> dialog_;
    CancelTokenPtr closed_;
    std::shared_ptr<CallGate> gate_;
};

} // namespace zym
