#pragma once
// Hands a file to the desktop: the desktop's default handler (for a package, its installer); in
// a build with test hooks, the program named by ZYM_INSTALLER_OPENER when that is set (tests
// use a stub).
#include <QString>

namespace zym::shell {

bool OpenWithDesktop(const QString& path);

} // namespace zym::shell
