#pragma once
// Registers the desktop functions: clipboard, dragged files, the selection and folder dialogs,
// addresses, finished downloads, the download folder and the log folder. One registration per function; the
// work is in the files named after it.
#include "shell/desktop/open_functions.h"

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

// `dataFolder` holds the log folder; the dialogs start at and store the settings' folders;
// isFinished tells openDownload which files are finished downloads.
void RegisterDesktopFunctions(HandlerRegistry& registry, const DragFileList& dragFiles,
                              SettingsStore& settings, const LanguageDocument& language, Log& log,
                              std::string dataFolder, DesktopOpener& opener,
                              FinishedDownloadCheck isFinished);

} // namespace zym::shell
