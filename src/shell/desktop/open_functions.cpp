/*
 * Checks page arguments before handing addresses and files to the desktop opener. OpenUrl opens
 * only addresses that pass IsOpenableAddress. OpenDownload opens only plain absolute paths that
 * the check reports as finished downloads and that are still regular files. OpenLogFolder opens
 * the data folder's log folder without checks. Refusals are logged with true, opener failures with
 * false.
 */
#include "shell/desktop/open_functions.h"

#include "app/log.h"
#include "bridge/desktop_answers.h"
#include "shell/desktop/desktop_opener.h"

#include <QFileInfo>
#include <QString>

namespace zym::shell {

void OpenUrl(const std::string& text, DesktopOpener& opener, Log& log)
{
    const auto address = OpenUrlArgument(text);
    if (!address)
        return;
    if (!IsOpenableAddress(*address)) {
        log.WriteLog("[openUrl][" + *address + "][refused: only http, https and mailto addresses are opened]",
                     true);
        return;
    }
    if (!opener.Open(QUrl(QString::fromStdString(*address))))
        log.WriteLog("[openUrl][" + *address + "][the desktop could not open it]", false);
}

void OpenDownload(const std::string& text, const FinishedDownloadCheck& isFinished, DesktopOpener& opener,
                  Log& log)
{
    const auto request = OpenDownloadArgument(text);
    if (!request)
        return;
    // refuse returns void, so "return refuse(...)" logs and leaves in one statement.
    const auto refuse = [&](const char* why) {
        log.WriteLog("[openDownload][" + request->path + "][refused: " + why + "]", true);
    };
    if (!IsPlainLocalPath(request->path))
        return refuse("not a plain absolute path");
    // Without a check function, every path is refused.
    if (!isFinished || !isFinished(request->path))
        return refuse("no finished download has this path");
    const QFileInfo file(QString::fromStdString(request->path));
    if (!file.isFile())
        return refuse("the file is no longer there");
    // With "folder" the holding folder opens instead: /home/a/x.bin opens /home/a.
    const QString target = request->folder ? file.absolutePath() : file.absoluteFilePath();
    if (!opener.Open(QUrl::fromLocalFile(target)))
        log.WriteLog("[openDownload][" + target.toStdString() + "][the desktop could not open it]", false);
}

void OpenLogFolder(const std::string& dataFolder, DesktopOpener& opener)
{
    opener.Open(QUrl::fromLocalFile(QString::fromStdString(dataFolder + "/log")));
}

} // namespace zym::shell
