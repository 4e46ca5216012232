#pragma once
// The engine set-up the benchmark programs share: queueing without a scheduler to tell, and a
// headless engine started as after a user's log-in (window shown, logged in, page loaded).
#include "transfer/adding_bracket.h"
#include "transfer/transfer_engine.h"

namespace zymbench {

struct NoScheduler : zym::AddingBracket
{
    void BeginAdding() override {}
    void EndAdding() override {}
};

inline void StartLoggedIn(zym::CTransferEngine& engine)
{
    engine.Start();
    zym::StartConditions& conditions = engine.Conditions();
    conditions.SetMainWindowReady(true);
    conditions.SetLoggedIn(true);
    conditions.SetPageLoaded(true);
}

} // namespace zymbench
