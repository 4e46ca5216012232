#pragma once
// getTheme and setTheme: the colour theme the pages show (the choice in Settings and whether the
// windows are dark now), and telling every open page when it changes.
#include <QString>

namespace zym {
class ColourTheme;
class HandlerRegistry;
class SettingsStore;
} // namespace zym

namespace zym::shell {

// The settings value (DWORD, not written by default): 0 the desktop's colour scheme, 1 light, 2 dark.
inline constexpr const char* kThemeSetting = "Theme";

// The stored choice; any value but 1 and 2 follows the desktop.
int ThemeChoice(const SettingsStore& settings);

// getTheme: {"theme":N,"dark":0|1}, N 0 for the desktop's scheme, 1 light, 2 dark.
// setTheme: {"theme":N} stores the choice; the windows change right after the call returns.
void RegisterThemeFunctions(HandlerRegistry& registry, ColourTheme& theme, SettingsStore& settings);

// The script that turns a page dark or light (its root's data-theme, then a "zymtheme" event).
QString ThemeScript(bool dark);

// Runs ThemeScript in the page of every open web window.
void TellPagesTheTheme(bool dark);

} // namespace zym::shell
