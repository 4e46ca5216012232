#pragma once
// Registers the desktop functions: clipboard, dragged files, the selection and folder dialogs,
// addresses and the log folder. One registration per function; the
// work is in the files named after it.
#include <string>

namespace zym {
class HandlerRegistry;
class LanguageDocument;
class Log;
class SettingsStore;
} // namespace zym

namespace zym::shell {

class DesktopOpener;
class DragFileList;

// `dataFolder` holds the log folder; the dialogs start at and store the settings' folders.
void RegisterDesktopFunctions(HandlerRegistry& registry, const DragFileList& dragFiles,
                              SettingsStore& settings, const LanguageDocument& language, Log& log,
                              std::string dataFolder, DesktopOpener& opener);

} // namespace zym::shell
