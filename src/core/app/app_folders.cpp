/*
 * Fills one run's folders: install and UI from the given program folder, the rest from platform
 * lookups.
 */
#include "app/app_folders.h"

#include "platform/folders.h"

namespace zym {

void AppFolders::InitFolders(const std::string& programFolder)
{
    installFolder = programFolder;
    defaultUiFolder = programFolder + "/UI";
    dataFolder = DataFolder();
    tempFolder = TempFolder();
    std::string why;
    updateFolder = PrivateCacheFolder(why);
}

} // namespace zym
