/*
 * Registers the page functions that answer at once, each as a lambda holding references to the
 * session, page session, start conditions, log, settings functions or settings store, so those
 * objects must outlive the registry's handlers. The session values and signatures read
 * session.Current() on every call and so follow the session in force at that moment. Page text for
 * the error log passes through PageLogLine. changeHost counts the location word in UTF-16 units,
 * drops its outer characters and resolves the host from the current session's override and the
 * configured service domain.
 */
#include "bridge/direct_functions.h"

#include "app/log.h"
#include "app/page_session.h"
#include "app/settings_store.h"
#include "bridge/settings_functions.h"
#include "platform/machine_id.h"
#include "platform/utf16.h"
#include "service/service_host.h"
#include "service/session.h"
#include "service/signer.h"
#include "transfer/start_conditions.h"

namespace zym {

std::string PageLogLine(std::string_view text)
{
    // One line per call: a page cannot break the log's line structure or fill it with one call.
    constexpr std::size_t kMaxBytes = 1000;
    // The prefix is ASCII, so the trimming below always stops inside it at the latest.
    std::string line = "[Page]";
    // The 1,000-byte cut can split a multi-byte character; the steps below drop such a tail. For
    // example, "a\r\nb" becomes "[Page]a  b", with one space for each break.
    for (const char c : text.substr(0, kMaxBytes))
        line += (c == '\r' || c == '\n') ? ' ' : c;
    // the cut must not leave half a UTF-8 character: the last character's lead byte says its length
    std::size_t lead = line.size();
    // Walk back over continuation bytes (10xxxxxx) to the last character's lead byte.
    while (lead > 0 && (static_cast<unsigned char>(line[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        const auto first = static_cast<unsigned char>(line[lead - 1]);
        // The lead byte gives the character's byte count: 0xE2 gives 3, 0xC3 gives 2, and an ASCII
        // byte gives 1.
        const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        // For example, a text ending in the bytes E2 82 leaves 2 bytes where 3 are needed, so both
        // are removed. A complete last character is kept.
        if (line.size() - (lead - 1) < length)
            line.resize(lead - 1);
    }
    return line;
}

void RegisterSessionFunctions(HandlerRegistry& registry, const Session& session, const PageSession& page,
                              StartConditions& conditions, Log& log)
{
    registry.AddDirect("getAccessID",
                       [&session](const ReadArguments&) { return session.Current()->accessId; });
    registry.AddDirect("getCurrentLocation",
                       [&session](const ReadArguments&) { return session.Current()->location; });
    registry.AddDirect("getCurrentHost",
                       [&session](const ReadArguments&) { return session.Current()->hostOverride; });
    // Signs the page's text with the keys of the session current at the call.
    registry.AddDirect("getSignature", [&session](const ReadArguments& a) {
        return SignExpiring(a.text, session.Current()->Keys());
    });
    // Signs two page texts together with the current session's keys.
    registry.AddDirect("getRamSignature", [&session](const ReadArguments& a) {
        return SignRpc(a.text, a.text2, session.Current()->Keys());
    });
    registry.AddDirect("configInfo", [&page](const ReadArguments&) { return page.configText; });
    // Marks the page as loaded among the start conditions and answers with an empty value.
    registry.AddDirect("loadFinish", [&conditions](const ReadArguments&) {
        conditions.SetPageLoaded(true);
        return std::string();
    });
    registry.AddDirect("getErrorLog", [&log](const ReadArguments&) { return log.GetErrorLog(); });
    registry.AddDirect("addErrorLog", [&log](const ReadArguments& a) {
        // The page's text goes in as one sanitised line, never raw.
        log.WriteLog(PageLogLine(a.text), true);
        return std::string();
    });
}

} // namespace zym

namespace zym {

void RegisterSettingsFunctions(HandlerRegistry& registry, SettingsFunctions& functions)
{
    registry.AddDirect("getTransInfo",
                       [&functions](const ReadArguments&) { return functions.GetTransInfo(); });
    registry.AddDirect("setTransInfo", [&functions](const ReadArguments& a) {
        functions.SetTransInfo(a.text);
        return std::string();
    });
    registry.AddDirect("gGetLanguage",
                       [&functions](const ReadArguments&) { return functions.GetLanguage(); });
    registry.AddDirect("gChangeLanguage", [&functions](const ReadArguments& a) {
        functions.ChangeLanguage(a.text);
        return std::string();
    });
    registry.AddDirect("getDefaultContentDisposition", [&functions](const ReadArguments&) {
        return functions.GetDefaultContentDisposition();
    });
    registry.AddDirect("setDefaultContentDisposition", [&functions](const ReadArguments& a) {
        functions.SetDefaultContentDisposition(a.text);
        return std::string();
    });
    registry.AddDirect("getUIPath", [&functions](const ReadArguments&) { return functions.GetUIPath(); });
}

void RegisterDeviceFunctions(HandlerRegistry& registry)
{
    // Takes no arguments and answers MachineId() on every call.
    registry.AddDirect("getDeviceEncoding", [](const ReadArguments&) { return MachineId(); });
}

void RegisterHostFunctions(HandlerRegistry& registry, const Session& session, SettingsStore& settings)
{
    registry.AddDirect("changeHost", [&session, &settings](const ReadArguments& a) {
        // Characters are counted as the page counts them (UTF-16 units).
        std::u16string word = ToUtf16(a.text);
        // Only words longer than two units lose their first and last unit, so the quoted "ab" (4
        // units) becomes ab, while a 2-unit word is passed on unchanged.
        if (word.size() > 2)
            word = word.substr(1, word.size() - 2);
        // The current session's host override comes first in the endpoint, and the suffix comes
        // from the stored service domain.
        ServiceEndpoint endpoint{session.Current()->hostOverride, "",
                                 ServiceDomainSuffix(settings.ServiceDomain())};
        return ServiceHost(endpoint, FromUtf16(word));
    });
}

} // namespace zym
