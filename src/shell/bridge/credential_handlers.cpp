#include "shell/bridge/credential_handlers.h"

#include "bridge/handler_registry.h"
#include "credentials/key_file_operations.h"
#include "ops/credential_logins.h"
#include "service/error_text.h"
#include "shell/app/shell_context.h"
#include "shell/bridge/message_handlers.h"
#include "shell/bridge/web_base_dlg.h"

#include <QFileDialog>
#include <QPointer>
#include <QStringList>

namespace zym::shell {
namespace {

// The language file keeps the filter in the "description|pattern|...||" form; Qt wants
// "description (pattern);;...".
QString QtFilter(const QString& text)
{
    const QStringList parts = text.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            continue;
        const QString pattern = QString(parts[i + 1]).replace(';', ' ');
        filters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + pattern + ")");
    }
    return filters.isEmpty() ? QStringLiteral("*.key") : filters.join(";;");
}

std::string FileErrorReply(const ShellContext& context)
{
    return ReplyText(kErrorFile, AppErrorText(context.language, kErrorFile));
}

// Runs a key-file dialog owned by the page's window and returns the chosen path ("" when none).
// The dialog lives on the heap behind a guard: a page that closes its window meanwhile deletes
// the dialog with it, from inside the dialog's own loop.
std::string ChooseKeyFile(ShellContext& context, QWidget* parent, QFileDialog::AcceptMode mode,
                          const QString& name)
{
    QPointer<QFileDialog> dialog =
        new QFileDialog(parent, QString(), name, QtFilter(context.PromptText("ZymFile")));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(mode);
    dialog->setDefaultSuffix(QStringLiteral("key"));
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const int result = dialog->exec();
    if (!dialog) {
        return {};
    }
    std::string path;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        path = dialog->selectedFiles().front().toStdString();
    }
    delete dialog.data();
    return path;
}

void SaveAuthorization(ShellContext& context, QWidget* parent, PageCall& call)
{
    const std::string path =
        ChooseKeyFile(context, parent, QFileDialog::AcceptSave, QStringLiteral("zym.key"));
    if (path.empty()) {
        DeliverReply(call.reply, FileErrorReply(context));
        return;
    }
    DeliverReply(call.reply, zym::SaveAuthorization(call.args.text, path, context.language, context.log));
}

void LoginByFile(ShellContext& context, QWidget* parent, PageCall& call)
{
    const std::string path = ChooseKeyFile(context, parent, QFileDialog::AcceptOpen, QString());
    if (path.empty()) {
        DeliverReply(call.reply, FileErrorReply(context));
        return;
    }
    context.operationPool.Post(std::make_unique<CLoginByFileTask>(context.logins, context.language,
                                                                  context.log, std::move(call.args.text),
                                                                  path, std::move(call.reply)));
}

} // namespace

void RegisterKeyFileFunctions(HandlerRegistry& registry)
{
    registry.AddAsync("saveAuthorization", [](PageCall& call) {
        CWebBaseDlg& window = HostOf(call.host);
        SaveAuthorization(window.Context(), &window, call);
    });
    registry.AddAsync("loginByFile", [](PageCall& call) {
        CWebBaseDlg& window = HostOf(call.host);
        LoginByFile(window.Context(), &window, call);
    });
}

} // namespace zym::shell
