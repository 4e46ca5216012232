#pragma once
// Ctrl+C, a kill and a closed terminal (SIGINT, SIGTERM, SIGHUP) during transfers: the first one
// asks the run to stop, so that every transfer keeps its progress file and part records and the
// same command (or `zym resume`) continues; a second one ends the process at once (what is on
// disk is still consistent, only the last 1.5 s of progress may be fetched again).
#include <chrono>
#include <functional>

namespace zym::cli {

// Blocks the signals in the calling thread (call it before any other thread starts, so all
// inherit the mask) and starts the thread that waits for them.
void InstallInterrupt();
bool InterruptRequested();
// Wakes WaitForChange early (a transfer ended).
void NotifyChange();
// Waits until NotifyChange, an interrupt or the timeout.
void WaitForChange(std::chrono::milliseconds timeout);

} // namespace zym::cli
