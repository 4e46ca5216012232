/*
 * Sends two kinds of desktop messages over the session D-Bus, driven by JSON page arguments.
 * NotifyInBackground calls the notification service, but only while no application window is
 * active and only with a non-empty title. ShowTaskbarProgress emits a launcher-entry signal
 * carrying the progress as a fraction. Each returns quietly when the argument is not JSON or the
 * bus is not connected.
 */
#include "shell/desktop/desktop_notices.h"

#include "platform/json_text.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace zym::shell {
namespace {

// The desktop file the task bar matches the signal to (packaging/ installs it under this name).
constexpr const char* kDesktopEntry = "application://zymclient.desktop";

} // namespace

bool NotifyInBackground(const std::string& argument)
{
    const auto args = JsonArgs::Parse(argument);
    // The active window is checked first: while one of the windows has focus, no notification is
    // made.
    if (!args || QApplication::activeWindow() != nullptr)
        return false;
    const QString title = QString::fromStdString(args->Text("title").value_or(""));
    const QString text = QString::fromStdString(args->Text("text").value_or(""));
    if (title.isEmpty())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // server's default). The answer (the notification's id) is not needed.
    call << QStringLiteral("ZYM Client") << 0u << QStringLiteral("zymclient") << title << text
         << QStringList() << QVariantMap() << -1;
    // send does not wait for the reply, so true means the call was queued, not that a notice was
    // shown.
    return bus.send(call);
}

void ShowTaskbarProgress(const std::string& argument)
{
    const auto args = JsonArgs::Parse(argument);
    if (!args)
        return;
    const auto percent = args->Int("percent");
    // A missing percent, or one outside 0..100, hides the bar instead of failing: -1 or 101 sends
    // progress 0 with progress-visible false.
    const bool visible = percent && *percent >= 0 && *percent <= 100;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/zym/ZYMClient"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    const QVariantMap properties{
        {QStringLiteral("progress"), visible ? static_cast<double>(*percent) / 100.0 : 0.0},
        {QStringLiteral("progress-visible"), visible}};
    // The first argument names the desktop entry the task bar matches; the map carries only the
    // changed properties.
    signal << QString::fromLatin1(kDesktopEntry) << properties;
    bus.send(signal);
}

} // namespace zym::shell
