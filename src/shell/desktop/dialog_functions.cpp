/*
 * Runs the file, folder and download folder dialogs for page calls and answers each call through
 * its reply. Every dialog runs modally with exec and is watched through a QPointer, because its
 * owning window may be destroyed meanwhile; then no answer is given. Each dialog remembers its
 * place in the settings: uploads keep the folder of the first chosen path, syncs the chosen
 * folder, downloads the chosen folder with a trailing slash. DownloadStartFolder picks where the
 * download dialog opens.
 */
#include "shell/desktop/dialog_functions.h"

#include "app/language_document.h"
#include "app/settings_store.h"
#include "bridge/desktop_answers.h"
#include "shell/desktop/select_files_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <optional>

namespace zym::shell {
namespace {

// One folder through the selection dialog: nullopt when the window that owned the dialog went
// away meanwhile (nothing may be answered then), else the chosen folder, "" when none was.
std::optional<QString> ChooseOneFolder(const QString& start, const std::string& title, const std::string& ok,
                                       QWidget* parent)
{
    QPointer<CSelectFilesDialog> dialog =
        new CSelectFilesDialog(start, QString::fromStdString(title), QString::fromStdString(ok), parent,
                               CSelectFilesDialog::Mode::Folder);
    // Delete-on-close is off so the dialog still exists after exec and its choice can be read; it
    // is deleted by hand below.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    const int result = dialog->exec();
    // A destroyed parent takes the dialog with it, which clears the QPointer; nothing is deleted
    // or answered then.
    if (!dialog)
        return std::nullopt;
    QString folder;
    if (result == QDialog::Accepted && !dialog->Chosen().isEmpty())
        folder = QDir::cleanPath(dialog->Chosen().front());
    delete dialog.data();
    return folder;
}

} // namespace

void RunSelectFileDlg(SettingsStore& settings, const LanguageDocument& language, QWidget* parent,
                      const ReplyTargetPtr& reply)
{
    const QString start = QString::fromStdString(settings.UploadPath());
    QPointer<CSelectFilesDialog> dialog =
        new CSelectFilesDialog(start, QString::fromStdString(language.String("selectdlg", "window")),
                               QString::fromStdString(language.String("selectdlg", "ok")), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    const int result = dialog->exec();
    if (!dialog)
        return; // the window that owned it went away meanwhile
    // This answer stands for cancel; OK with nothing chosen still answers a list, an empty one.
    std::string answer(kNothingAnswer);
    if (result == QDialog::Accepted) {
        std::vector<std::string> paths;
        for (const QString& path : dialog->Chosen())
            paths.push_back(path.toStdString());
        // A path too long for the setting is still answered; the setting keeps its old value.
        if (!paths.empty())
            settings.WriteText(setting::kUploadPath, FolderOfPath(paths.front()));
        answer = FileListAnswer(paths);
    }
    delete dialog.data();
    DeliverReply(reply, answer);
}

void RunSelectFolderDlg(SettingsStore& settings, const LanguageDocument& language, QWidget* parent,
                        const ReplyTargetPtr& reply)
{
    QString start = QString::fromStdString(settings.SyncPath());
    // A SyncPath that is empty or no longer a folder falls back to the home folder.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    const std::optional<QString> chosen = ChooseOneFolder(start, language.String("selectdlg", "folderwindow"),
                                                          language.String("selectdlg", "folderok"), parent);
    if (!chosen)
        return;
    std::string answer(kNothingAnswer);
    if (!chosen->isEmpty()) {
        const std::string folder = chosen->toStdString();
        // Only a real choice moves SyncPath; cancel leaves it as it was.
        settings.WriteText(setting::kSyncPath, folder);
        answer = FileListAnswer({folder});
    }
    DeliverReply(reply, answer);
}

QString DownloadStartFolder(const QString& lastUsed)
{
    // A last-used folder that has since been removed is passed over, and the lookup moves on to
    // Downloads, then home.
    if (!lastUsed.isEmpty() && QFileInfo(lastUsed).isDir())
        return lastUsed;
    // The user's Downloads folder (XDG user-dirs), never the program's working folder.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    return QDir::homePath();
}

QString DefaultSaveFolder(const SettingsStore& settings)
{
    return DownloadStartFolder(QString::fromStdString(settings.SavePath()));
}

void RunSaveFileDlg(SettingsStore& settings, const LanguageDocument& language, QWidget* parent,
                    const ReplyTargetPtr& reply)
{
    // The same dialog as the upload choice, choosing one folder.
    const std::optional<QString> chosen =
        ChooseOneFolder(DefaultSaveFolder(settings), language.String("prompt", "selectpath"),
                        language.String("prompt", "SaveHere"), parent);
    if (!chosen)
        return;
    std::string folder;
    if (!chosen->isEmpty()) {
        // The folder gets its trailing slash before it is both stored and answered.
        folder = FolderWithSlash(chosen->toStdString());
        settings.WriteText(setting::kSavePath, folder);
    }
    // A cancel answers the empty folder, and SavePath stays unchanged.
    DeliverReply(reply, FolderAnswer(folder));
}

} // namespace zym::shell
