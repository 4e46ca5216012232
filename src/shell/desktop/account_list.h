#pragma once
// The accounts logged in on this machine, for the launchpad's account menu, and the switch a
// log-off was asked to open the next log-in window on. Only key IDs and locations are kept, never
// a secret, in the settings file (values Account0..Account19 "keyid location", SwitchTo
// "keyid location seconds"): they outlive the run, which the pages' own storage does not.
#include <string>

namespace zym {
class SettingsStore;
}

namespace zym::shell {

// getAccounts: {"list":[{"keyid","location"},...], "switchTo":{"keyid","location","at"}} (no
// switchTo when none is stored).
std::string AccountsAnswer(const SettingsStore& settings);

// setAccounts: {"list":[...]} replaces the list (the first 20 well-formed entries: a key ID and a
// location without spaces or quotes); {"switchTo":{...}} stores the switch, {"switchTo":null}
// forgets it. A member that is missing leaves its part alone.
void StoreAccounts(SettingsStore& settings, const std::string& argument);

} // namespace zym::shell
