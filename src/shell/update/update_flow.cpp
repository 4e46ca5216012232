/*
 * Runs the update sequence of one run. Start posts a usage report and a version check to the task
 * pool, so it must run after the main window has set page_.configSource. The check reports through
 * OfferUpdate on a pool thread, which queues Ask onto this object's thread. Ask puts the question,
 * runs the download dialog over the shared state_, and hands the package to the desktop; endRun_
 * runs only if that opening succeeds.
 */
#include "shell/update/update_flow.h"

#include "app/language_document.h"
#include "app/page_session.h"
#include "app/settings_store.h"
#include "platform/machine_id.h"
#include "platform/task_pool.h"
#include "shell/update/desktop_opener.h"
#include "shell/update/update_dialog.h"
#include "update/update_request.h"

#include <QMessageBox>
#include <QMetaObject>

namespace zym::shell {

void UpdateFlow::Start()
{
    const std::string base = settings_.UpdateBase();
    const std::string source = UpdateSource(page_.configSource);
    // Sent from the pool: a slow or absent server never holds up the start.
    pool_.Post(std::make_unique<CSendReport>(base, MachineId(), source, versionText_));
    pool_.Post(
        std::make_unique<CCheckUpdate>(UpdateConfig{base, source, versionText_, tempFolder_}, state_, *this));
}

void UpdateFlow::OfferUpdate(const VersionOffer& offer)
{
    // The lambda keeps its own copy of offer, so the pool thread's object need not outlive this
    // call.
    QMetaObject::invokeMethod(
        this, [this, offer] { Ask(offer); }, Qt::QueuedConnection);
}

void UpdateFlow::Ask(const VersionOffer& offer)
{
    // An offer that arrives while a dialog is open, or during shutdown, is dropped.
    if (state_.dialogOpen || shuttingDown_)
        return;
    // Each "%s" takes the version: "Version %s is ready" with "2.1" gives "Version 2.1 is ready".
    const QString text = QString::fromStdString(language_.String("prompt", "UpdateMessage"))
                             .replace(QStringLiteral("%s"), QString::fromStdString(offer.version));
    if (QMessageBox::question(nullptr, QString::fromStdString(language_.String("prompt", "Update")), text,
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    CUpdateDlg dialog(language_, pool_, state_, offer, QString::fromStdString(versionText_), tempFolder_);
    if (dialog.exec() == QDialog::Accepted && !dialog.PackagePath().isEmpty())
        OpenInstaller(dialog.PackagePath());
}

void UpdateFlow::OpenInstaller(const QString& path)
{
    // If the desktop cannot open the package, the run goes on and endRun_ is not called.
    if (!OpenWithDesktop(path))
        return;
    if (endRun_)
        endRun_();
}

} // namespace zym::shell
