#pragma once
// The key file's page calls, saveAuthorization and loginByFile, each with its file dialog on
// the calling page's window. The key pair never reaches a reply or a log line.
namespace zym {
class CTaskPool;
class HandlerRegistry;
class LanguageDocument;
class Log;
struct LoginTargets;
} // namespace zym

namespace zym::shell {

// A file's log-in goes to `pool` and writes `logins`.
void RegisterKeyFileFunctions(HandlerRegistry& registry, LoginTargets& logins, CTaskPool& pool,
                              const LanguageDocument& language, Log& log);

} // namespace zym::shell
