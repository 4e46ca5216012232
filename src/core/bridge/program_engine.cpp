/*
 * Builds and drives the program's transfer engine. The members are initialised in declaration
 * order: the engine, the limits and login built on it, the worker thread and then the page
 * functions, which read the worker's statistics. The constructor publishes the login in the login
 * targets and the destructor withdraws it, so the targets never point at a destroyed login. Start
 * starts the page functions only after the engine has started, and StopEngine stops them before
 * the engine.
 */
#include "bridge/program_engine.h"

#include "app/page_session.h"
#include "app/settings_store.h"
#include "bridge/transfer_functions.h"
#include "ops/login_targets.h"
#include "platform/task_pool.h"
#include "service/session_call.h"
#include "transfer/engine_services.h"
#include "transfer/upload_task_factory.h"

namespace zym {

namespace {

ControlServices Control(const Session& session, const PageSession& page, Log& log,
                        const SettingsStore& settings,
                        std::function<std::string(std::string_view word)> promptText)
{
    ControlServices control;
    // The session and settings are held by reference; each location gets a fresh SessionCall.
    control.callFor = [&session, &settings](const std::string& location) {
        return SessionCall(session, settings, location);
    };
    control.promptText = std::move(promptText);
    // The language number is read atomically at each use, so a gChangeLanguage takes effect
    // without a rebuild.
    control.language = [&page] {
        return page.language.load();
    };
    control.log = &log;
    return control;
}

} // namespace

// promptText is used for engine_'s task services before it is moved into Control. Declaration
// order puts engine_ first, so the move comes after that use.
ProgramEngine::ProgramEngine(LoginTargets& targets, const std::string& dataFolder, const PageSession& page,
                             const std::atomic<bool>& shuttingDown, CTaskPool& pool, Log& log,
                             const SettingsStore& settings,
                             std::function<std::string(std::string_view word)> promptText)
    : engine_(targets.conditions, MakeTaskServices(log, targets.session, settings, promptText, dataFolder),
              &MakeUploadTask),
      limits_(engine_), login_(engine_, targets.session, settings, dataFolder),
      // The timed work pauses once shutdown has begun.
      worker_(
          engine_,
          [&shuttingDown, &targets] { return !shuttingDown.load() && targets.conditions.MainWindowReady(); },
          CInterfaceThread::Periods{}),
      functions_(
          engine_, [this] { return worker_.Statistics(); }, pool,
          Control(targets.session, page, log, settings, std::move(promptText))),
      targets_(targets)
{
    targets.transferLogin = &login_;
}

ProgramEngine::~ProgramEngine()
{
    targets_.transferLogin = nullptr;
}

bool ProgramEngine::Start()
{
    // If the engine fails to start, the page functions are never started.
    if (!engine_.Start()) {
        return false;
    }
    functions_.Start();
    return true;
}

void ProgramEngine::StartWorker()
{
    worker_.Start();
}

void ProgramEngine::StopWorker()
{
    worker_.Stop();
}

void ProgramEngine::StopEngine()
{
    // The page functions stop first, so none still uses the engine while it stops.
    functions_.Stop();
    engine_.Stop();
}

void ProgramEngine::RegisterFunctions(HandlerRegistry& registry)
{
    RegisterTransferFunctions(registry, functions_);
}

CTransDatabase* ProgramEngine::OpenQueue()
{
    // A closed database is reported as nullptr rather than handed out.
    return engine_.Database().IsOpen() ? &engine_.Database() : nullptr;
}

} // namespace zym
