/*
 * Registers the two key-file page calls, each of which first asks for a path in a file dialog
 * parented to the calling page's window and answers with the file error reply when no path comes
 * back. Saving replies directly with the result of the save operation; logging in hands the page's
 * text, the path and the reply to a login task on the pool, which answers later. The dialog's
 * filter is the language document's prompt string, converted to Qt's form.
 */
#include "shell/bridge/credential_handlers.h"

#include "app/language_document.h"
#include "bridge/handler_registry.h"
#include "credentials/key_file_operations.h"
#include "ops/credential_logins.h"
#include "platform/task_pool.h"
#include "service/error_text.h"
#include "shell/context/host_widget.h"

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
    // Walks description/pattern pairs: "Keys|*.key;*.pem||" splits into "Keys", "*.key;*.pem", "",
    // "", giving "Keys (*.key *.pem)", and the empty pair is skipped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            continue;
        const QString pattern = QString(parts[i + 1]).replace(';', ' ');
        // A description that already contains "(" is taken as already listing its patterns.
        filters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + pattern + ")");
    }
    // With no usable pair the dialog still offers "*.key".
    return filters.isEmpty() ? QStringLiteral("*.key") : filters.join(";;");
}

std::string FileErrorReply(const LanguageDocument& language)
{
    return ReplyText(kErrorFile, AppErrorText(language, kErrorFile));
}

QString KeyFileFilter(const LanguageDocument& language)
{
    return QtFilter(QString::fromStdString(language.String("prompt", "ZymFile")));
}

// Runs a key-file dialog owned by the page's window and returns the chosen path ("" when none).
// The dialog lives on the heap behind a guard: a page that closes its window meanwhile deletes
// the dialog with it, from inside the dialog's own loop.
std::string ChooseKeyFile(const LanguageDocument& language, QWidget* parent, QFileDialog::AcceptMode mode,
                          const QString& name)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString(), name, KeyFileFilter(language));
    // Keeps the dialog alive after exec returns, so its selection can still be read before it is
    // deleted below.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(mode);
    dialog->setDefaultSuffix(QStringLiteral("key"));
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const int result = dialog->exec();
    // A null guard means the parent window was deleted during exec, so the caller gets "" and
    // sends the file error reply.
    if (!dialog) {
        return {};
    }
    std::string path;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        path = dialog->selectedFiles().front().toStdString();
    }
    // Deleted here rather than left to the parent, which could otherwise keep it until the window
    // closes.
    delete dialog.data();
    return path;
}

void SaveAuthorization(const LanguageDocument& language, Log& log, QWidget* parent, PageCall& call)
{
    const std::string path =
        ChooseKeyFile(language, parent, QFileDialog::AcceptSave, QStringLiteral("zym.key"));
    if (path.empty()) {
        DeliverReply(call.reply, FileErrorReply(language));
        return;
    }
    DeliverReply(call.reply, zym::SaveAuthorization(call.args.text, path, language, log));
}

void LoginByFile(LoginTargets& logins, CTaskPool& pool, const LanguageDocument& language, Log& log,
                 QWidget* parent, PageCall& call)
{
    const std::string path = ChooseKeyFile(language, parent, QFileDialog::AcceptOpen, QString());
    if (path.empty()) {
        DeliverReply(call.reply, FileErrorReply(language));
        return;
    }
    // The text and reply are moved into the task, which delivers the answer, so the call must not
    // use them afterwards.
    pool.Post(std::make_unique<CLoginByFileTask>(logins, language, log, std::move(call.args.text), path,
                                                 std::move(call.reply)));
}

} // namespace

void RegisterKeyFileFunctions(HandlerRegistry& registry, LoginTargets& logins, CTaskPool& pool,
                              const LanguageDocument& language, Log& log)
{
    registry.AddAsync("saveAuthorization", [&language, &log](PageCall& call) {
        SaveAuthorization(language, log, HostWidget(call.host), call);
    });
    registry.AddAsync("loginByFile", [&logins, &pool, &language, &log](PageCall& call) {
        LoginByFile(logins, pool, language, log, HostWidget(call.host), call);
    });
}

} // namespace zym::shell
