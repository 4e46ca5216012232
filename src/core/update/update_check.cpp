/*
 * Holds the run bodies of the update tasks. The check asks the server, parses the reply and passes
 * a usable offer to the user interface. The report is sent and its result ignored. The download
 * reuses a verified package or fetches one, then raises exactly one event.
 */
#include "update/update_check.h"

#include "update/update_request.h"

namespace zym {

void CCheckUpdate::Run()
{
    std::string body;
    if (!CheckVersion(config_.base, config_.source, config_.version, body, config_.clock,
                      StopToken().get())) {
        return;
    }
    // The server answers an empty body when nothing newer exists; garbage offers nothing either.
    const std::optional<VersionOffer> offer = ParseVersionOffer(body, config_.version);
    // dialogOpen is read after the request, so a dialog opened while it ran still suppresses the
    // prompt.
    if (!offer || !IsUsableOffer(*offer) || state_.dialogOpen.load()) {
        return;
    }
    ui_.OfferUpdate(*offer);
}

void CSendReport::Run()
{
    SendReport(base_, uuid_, source_, version_, clock_, StopToken().get());
}

void CUpDateExe::Run()
{
    const std::string existing = InstallerPath(tempFolder_, offer_.version);
    // With an empty folder, InstallerPath would point at the filesystem root, so no existing
    // package is looked for there.
    if (!tempFolder_.empty() && MatchesOffer(existing, offer_)) {
        events_->OnReady(existing);
        return;
    }
    // The shared cancelled flag lets the dialog stop this download.
    const InstallerDownloadResult result =
        DownloadInstaller(offer_, tempFolder_, events_.get(), &state_.cancelled);
    switch (result.outcome) {
    case InstallerDownloadResult::Outcome::Ready:
        events_->OnReady(result.path);
        break;
    case InstallerDownloadResult::Outcome::TempFileFailed:
        events_->OnTempFileFailed(result.errorCode);
        break;
    case InstallerDownloadResult::Outcome::Failed:
        events_->OnFailed();
        break;
    }
}

} // namespace zym
