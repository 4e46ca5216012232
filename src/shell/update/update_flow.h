#pragma once
// The update flow of one run: the usage report at start, the version check on the operation
// pool, the question to the user, the download dialog, and the verified package handed to the
// desktop's installer, after which the program ends so that the package can replace it.
#include "update/update_check.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <string>

namespace zym {
class CTaskPool;
class LanguageDocument;
class SettingsStore;
struct PageSession;
} // namespace zym

namespace zym::shell {

class UpdateFlow : public QObject, public UpdateUi
{
    Q_OBJECT
public:
    // `page` gives the config's source once the main window has read it; `endRun` shuts the
    // program down once the installer has started.
    UpdateFlow(const SettingsStore& settings, const PageSession& page, CTaskPool& pool,
               const LanguageDocument& language, std::string versionText, std::string tempFolder,
               const std::atomic<bool>& shuttingDown, std::function<void()> endRun)
        : settings_(settings), page_(page), pool_(pool), language_(language),
          versionText_(std::move(versionText)), tempFolder_(std::move(tempFolder)),
          shuttingDown_(shuttingDown), endRun_(std::move(endRun))
    {}

    // Queues the report and the check; called once the main window has started.
    void Start();
    // From the check, on a pool thread: the question runs on the main thread.
    void OfferUpdate(const VersionOffer& offer) override;

private:
    void Ask(const VersionOffer& offer);
    void OpenInstaller(const QString& path);

    const SettingsStore& settings_;
    const PageSession& page_;
    CTaskPool& pool_;
    const LanguageDocument& language_;
    const std::string versionText_;
    const std::string tempFolder_;
    const std::atomic<bool>& shuttingDown_;
    std::function<void()> endRun_;
    UpdateState state_;
};

} // namespace zym::shell
