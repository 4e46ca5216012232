/*
 * Reads and stores the pages' colour theme choice and pushes a dark or light change into the open
 * web windows. getTheme and setTheme are direct handlers, answered while the page's call is still
 * running. setTheme writes the setting and queues ColourTheme::Apply.
 */
#include "shell/bridge/theme_functions.h"

#include "app/settings_store.h"
#include "bridge/handler_registry.h"
#include "platform/json_text.h"
#include "shell/skin/colour_theme.h"
#include "shell/windows/web_base_dlg.h"

#include <QApplication>
#include <QMetaObject>

namespace zym::shell {

int ThemeChoice(const SettingsStore& settings)
{
    // An unset value reads as 0; being unsigned, anything above 2 maps to 0, so a stored 5 follows
    // the desktop.
    const std::uint32_t value = settings.ReadInt(kThemeSetting, 0);
    return value <= 2 ? static_cast<int>(value) : 0;
}

void RegisterThemeFunctions(HandlerRegistry& registry, ColourTheme& theme, SettingsStore& settings)
{
    registry.AddDirect("getTheme", [&theme, &settings](const ReadArguments&) {
        const int choice = ThemeChoice(settings);
        return "{\"theme\":" + std::to_string(choice) + ",\"dark\":" + (theme.DarkFor(choice) ? "1" : "0") +
               "}";
    });
    registry.AddDirect("setTheme", [&theme, &settings](const ReadArguments& a) {
        const auto args = JsonArgs::Parse(a.text);
        // A missing or unreadable theme reads as -1 and is refused with an empty answer, the same
        // as 3.
        const std::int64_t choice = args ? args->Int("theme").value_or(-1) : -1;
        if (choice < 0 || choice > 2)
            return std::string();
        settings.WriteInt(kThemeSetting, static_cast<std::uint32_t>(choice));
        // Queued: the palette and the pages change once the page's call has returned.
        QMetaObject::invokeMethod(&theme, &ColourTheme::Apply, Qt::QueuedConnection);
        return std::string();
    });
}

QString ThemeScript(bool dark)
{
    // %1 becomes dark or light.
    return QStringLiteral("document.documentElement.dataset.theme = '%1';"
                          "window.dispatchEvent(new Event('zymtheme'));")
        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

void TellPagesTheTheme(bool dark)
{
    const QString script = ThemeScript(dark);
    // Only top-level widgets that are CWebBaseDlg windows get the script.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<CWebBaseDlg*>(w))
            window->RunScript(script);
    }
}

} // namespace zym::shell
