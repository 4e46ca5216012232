#include "shell/bridge/engine_queueing.h"

#include "bridge/program_engine.h"
#include "shell/bridge/queueing_operations.h"
#include "shell/windows/main_dialog.h"
#include "shell/windows/web_dialogs.h"
#include "transfer/engine_bracket.h"

#include <QMetaObject>
#include <QPointer>

namespace zym::shell {

namespace {

// The bracket lives as long as the registered handlers that hold the parts.
struct EngineQueueingParts
{
    EngineQueueingParts(CTransferEngine& engine, ProgramEngine& program, StopLoadFlags& stopLoad,
                        MainDialog& main)
        : adding(engine), parts{engine.Database(), [&program] { return program.OpenQueue() != nullptr; },
                                adding, stopLoad,
                                [&main](const std::string& script) {
                                    // Any thread: the script runs on the main thread in the launchpad, if it
                                    // still exists then.
                                    QMetaObject::invokeMethod(
                                        &main,
                                        [&main, text = QString::fromStdString(script)] {
                                            if (CLaunchpad* launchpad = main.Launchpad()) {
                                                launchpad->RunScript(text);
                                            }
                                        },
                                        Qt::QueuedConnection);
                                }}
    {}

    EngineBracket adding;
    QueueingParts parts;
};

} // namespace

void RegisterEngineQueueing(HandlerRegistry& registry, ProgramEngine& engine, StopLoadFlags& stopLoad,
                            MainDialog& main, const OpsServices& services, CTaskPool& pool)
{
    auto holder = std::make_shared<EngineQueueingParts>(engine.Engine(), engine, stopLoad, main);
    // The parts share the holder's lifetime.
    RegisterQueueingOperations(registry, std::shared_ptr<QueueingParts>(holder, &holder->parts), services,
                               pool);
}

} // namespace zym::shell
