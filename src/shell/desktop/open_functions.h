#pragma once
// openUrl, openDownload and openLogFolder: addresses, finished downloads and the log folder go
// to the desktop's opener.
#include <functional>
#include <string>

namespace zym {
class Log;
}

namespace zym::shell {

class DesktopOpener;

// The "url" member of the JSON argument, opened only when it is an http, https or mailto
// address; anything else (a file, a program, script) is refused and logged. A text that is not
// JSON does nothing.
void OpenUrl(const std::string& text, DesktopOpener& opener, Log& log);
// Is this exact path a finished download of the open queue?
using FinishedDownloadCheck = std::function<bool(const std::string& path)>;

// The "path" member names a finished download: its file (or with "folder":1 the folder holding
// it) goes to the opener as a file address. Refused and logged: a path that is not plain and
// absolute, one the queue holds no finished row for (a page script may not open any file), and
// one that is no longer a regular file on disk.
void OpenDownload(const std::string& text, const FinishedDownloadCheck& isFinished, DesktopOpener& opener,
                  Log& log);
// The data folder's log folder.
void OpenLogFolder(const std::string& dataFolder, DesktopOpener& opener);

} // namespace zym::shell
