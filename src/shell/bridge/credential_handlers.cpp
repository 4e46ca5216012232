#include "shell/bridge/credential_handlers.h"

#include "app/language_document.h"
#include "bridge/handler_registry.h"
#include "credentials/key_file_operations.h"
#include "ops/credential_logins.h"
#include "platform/task_pool.h"
#include "service/error_text.h"
#include "shell/context/host_widget.h"

#include <QFileDialog>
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

std::string FileErrorReply(const LanguageDocument& language)
{
    return ReplyText(kErrorFile, AppErrorText(language, kErrorFile));
}

QString KeyFileFilter(const LanguageDocument& language)
{
    return QtFilter(QString::fromStdString(language.String("prompt", "ZymFile")));
}

void SaveAuthorization(const LanguageDocument& language, Log& log, QWidget* parent, PageCall& call)
{
    QFileDialog dialog(parent, QString(), QStringLiteral("zym.key"), KeyFileFilter(language));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("key"));
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        DeliverReply(call.reply, FileErrorReply(language));
        return;
    }
    const std::string path = dialog.selectedFiles().front().toStdString();
    DeliverReply(call.reply, zym::SaveAuthorization(call.args.text, path, language, log));
}

void LoginByFile(LoginTargets& logins, CTaskPool& pool, const LanguageDocument& language, Log& log,
                 QWidget* parent, PageCall& call)
{
    QFileDialog dialog(parent, QString(), QString(), KeyFileFilter(language));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("key"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        DeliverReply(call.reply, FileErrorReply(language));
        return;
    }
    pool.Post(std::make_unique<CLoginByFileTask>(logins, language, log, std::move(call.args.text),
                                                 dialog.selectedFiles().front().toStdString(),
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
