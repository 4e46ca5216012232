/*
 * Opens a file with the desktop's default handler, or, in builds with test hooks, with the program
 * named by an environment variable.
 */
#include "shell/update/desktop_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace zym::shell {

bool OpenWithDesktop(const QString& path)
{
#ifdef ZYM_TEST_HOOKS
    const QString opener = qEnvironmentVariable("ZYM_INSTALLER_OPENER");
    if (!opener.isEmpty())
        return QProcess::startDetached(opener, {path});
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace zym::shell
