/*
 * Registers the credential functions. setPassword and loginPassword run asynchronously, each with
 * a fresh PasswordLock, and deliver their result through the call's reply. gAccountAction answers
 * directly. Every handler keeps its objects by reference, so they must outlive the registry.
 */
#include "bridge/credential_functions.h"

#include "bridge/handler_registry.h"
#include "credentials/account_action.h"
#include "credentials/password_lock.h"
#include "ops/credential_logins.h"
#include "ops/login_targets.h"
#include "platform/clock.h"
#include "platform/machine_id.h"

#include <ctime>

namespace zym {

void RegisterCredentialFunctions(HandlerRegistry& registry, LoginTargets& targets, CUserDatabase& database,
                                 const LanguageDocument& language, Log&)
{
    registry.AddAsync("setPassword", [&targets, &database, &language](PageCall& call) {
        // The lock is built for each call from the user database and this machine's identifiers,
        // so no lock state survives between calls.
        PasswordLock lock(database, MachineIdentifier(), MachineId());
        DeliverReply(call.reply, SetSessionPassword(targets.session, lock, call.args.text, language));
    });
    registry.AddAsync("loginPassword", [&targets, &database, &language](PageCall& call) {
        PasswordLock lock(database, MachineIdentifier(), MachineId());
        DeliverReply(call.reply, LoginPassword(targets, lock, call.args.text, language));
    });
    // Takes text and text2 (TextAndText2), plus the current account's access id and the clock's
    // seconds for the record.
    registry.AddDirect("gAccountAction", [&database, &targets](const ReadArguments& a) {
        // Stamped with the signed-in account ("" before any log-in) and the save time.
        return AccountAction(database, a.text, a.text2, targets.session.Current()->accessId,
                             SystemClock().Seconds());
    });
}

} // namespace zym
