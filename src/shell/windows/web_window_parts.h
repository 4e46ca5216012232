#pragma once
// What the web windows of one run share: where their frames and pages come from, the bridge's
// key, the language, settings and log they read, the dragged files they write, and the slots of
// the "sole" and "single" windows. Made by the application at start-up; every window holds it.
#include "app/language_document.h"
#include "app/log.h"
#include "app/settings_store.h"
#include "shell/context/drag_file_list.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <string>

namespace zym::shell {

struct WebWindowParts
{
    const std::string installFolder; // the frame's images
    const std::string dataFolder;    // zymuser.db, whose password lock the login page is told of
    const QString uiFolder;          // folder whose pages get ZYMClient, without a trailing slash
    const QString bridgeKey;         // the private prompt message of the page bridge, new for every run
    const LanguageDocument& language;
    const SettingsStore& settings;
    Log& log;
    DragFileList& dragFiles;
    const std::atomic<bool>& shuttingDown;
    // The shutdown sequence, then the end of the run: the log-out question answered Yes.
    std::function<void()> endRun;
    // Transfer tasks running now: the quit question warns of them.
    std::function<int()> runningTransfers;
    // The living "sole" and "single" windows, each registered from its initialisation until it
    // is cancelled; empty when there is none.
    QPointer<QObject> soleWindow;
    QPointer<QObject> singleWindow;

    // Native texts of the prompt dialog family.
    QString PromptText(const char* name) const
    {
        return QString::fromStdString(language.String("prompt", name));
    }
};

} // namespace zym::shell
