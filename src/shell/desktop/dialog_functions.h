#pragma once
// selectFileDlg (files to upload, or a sync's folder) and saveFileDlg: the dialogs a page opens
// through its window, each answering the call once it closes.
#include "ops/page_reply.h"

class QString;
class QWidget;

namespace zym {
class LanguageDocument;
class SettingsStore;
} // namespace zym

namespace zym::shell {

// Files and folders to upload; starts at UploadPath and moves it to the folder of the first
// choice. Answers the file list (OK, even when nothing was chosen) or "{}" (cancelled).
void RunSelectFileDlg(SettingsStore& settings, const LanguageDocument& language, QWidget* parent,
                      const ReplyTargetPtr& reply);
// One folder for a sync; starts at SyncPath (else the home folder) and moves it to the choice,
// leaving the upload and download folders alone. Answers {"list":[{"path":"<folder>"}]}, or "{}"
// when cancelled.
void RunSelectFolderDlg(SettingsStore& settings, const LanguageDocument& language, QWidget* parent,
                        const ReplyTargetPtr& reply);
// Where downloads go without asking, and where the download folder dialog starts: SavePath while
// that folder exists, else the desktop's Downloads folder (XDG_DOWNLOAD_DIR of the user's
// user-dirs), else the home folder.
QString DefaultSaveFolder(const SettingsStore& settings);
// The download folder; starts at the default download folder and stores the choice with a trailing "/".
// Answers
// {"path":"<folder>/"} or {"path":""} when cancelled.
void RunSaveFileDlg(SettingsStore& settings, const LanguageDocument& language, QWidget* parent,
                    const ReplyTargetPtr& reply);
// Where the download folder dialog starts: the last used folder when it still exists, else the
// user's Downloads folder, else the home folder.
QString DownloadStartFolder(const QString& lastUsed);

} // namespace zym::shell
