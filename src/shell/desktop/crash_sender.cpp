/*
 * Hands the waiting crash report of an earlier run to the install folder's crashsend program,
 * started detached so it is not tied to this process.
 */
#include "shell/desktop/crash_sender.h"

#include "platform/crash_report.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>

namespace zym::shell {

bool StartCrashSender(const std::string& installFolder, const std::string& crashFolder)
{
    const QString sender = QString::fromStdString(installFolder) + "/crashsend";
    const QString report = QString::fromStdString(crashFolder) + '/' + kWaitingReportName;
    if (!QFileInfo(sender).isExecutable() || !QFileInfo::exists(report))
        return false;
    return QProcess::startDetached(sender, {report});
}

} // namespace zym::shell
