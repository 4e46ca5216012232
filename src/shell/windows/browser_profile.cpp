/*
 * Holds one process-wide QWebEngineProfile in g_profile. SetUpBrowserProfile creates it once with
 * the user agent, the cache and storage folders, the engine settings and the document scripts.
 * BrowserProfile then hands it to pages, and ReleaseBrowserProfile deletes it. After a release,
 * the next setup creates a new profile.
 */
#include "shell/windows/browser_profile.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace zym::shell {
namespace {

// Has no QObject parent, so only ReleaseBrowserProfile deletes it.
QWebEngineProfile* g_profile = nullptr;

QWebEngineScript DocumentScript(const QString& name, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    // Runs before the page's own scripts, shares the page's globals in the main world, and is put
    // into subframes too.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

} // namespace

QString UserAgentText(const QString& versionText)
{
    // %1 takes versionText: "3.2" gives "ZYM;3.2;Windows;Mozilla/5.0 ...".
    return QStringLiteral(
               "ZYM;%1;Windows;Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like "
               "Gecko) Chrome/35.0.1916.114 Safari/537.36")
        .arg(versionText);
}

void SetUpBrowserProfile(const QString& cacheFolder, const QString& versionText,
                         const QList<DocumentScriptSource>& documentScripts)
{
    // A second call returns here and ignores its new arguments.
    if (g_profile)
        return;
    // A named profile keeps its cache on disk (the default profile has none).
    g_profile = new QWebEngineProfile(QStringLiteral("ZYMClient"));
    g_profile->setHttpUserAgent(UserAgentText(versionText));
    g_profile->setCachePath(cacheFolder);
    // A cache folder "C:/c" gives the storage folder "C:/c/Storage".
    g_profile->setPersistentStoragePath(cacheFolder + "/Storage");

    QWebEngineSettings* settings = g_profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, true);
    // The object browser previews PDF documents with the engine's own viewer, which runs as
    // its built-in plugin.
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);

    // Scripts are inserted in list order.
    for (const DocumentScriptSource& script : documentScripts)
        g_profile->scripts()->insert(DocumentScript(script.name, script.source));
}

QWebEngineProfile* BrowserProfile()
{
    return g_profile;
}

void ReleaseBrowserProfile()
{
    // Deleting nullptr does nothing, so a second release changes nothing.
    delete g_profile;
    g_profile = nullptr;
}

} // namespace zym::shell
