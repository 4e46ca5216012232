#pragma once
// Word to the desktop while the program's windows are in the background, over the session
// D-Bus: freedesktop notifications (org.freedesktop.Notifications) and the task bar entry's
// progress (the com.canonical.Unity.LauncherEntry signal that docks and task bars follow).
// Without a session bus both do nothing.
#include <optional>
#include <string>

namespace zym::shell {

// notify: {"title":"...","text":"..."}. Shown only while no window of the program is active:
// the person is looking at it otherwise. True when the notification was sent.
bool NotifyInBackground(const std::string& argument);
// showProgress: {"percent":N}; 0..100 shows N on the task bar entry, anything else hides it.
void ShowTaskbarProgress(const std::string& argument);

} // namespace zym::shell
