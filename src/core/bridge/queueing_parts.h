#pragma once
// What the queueing functions (addFile, saveFile) work on: the logged-in account's queue and
// the transfer engine's adding bracket, the stopLoadDownload flags and the launchpad's progress
// notice.
#include "ops/download_queueing.h"

#include <functional>
#include <string>

namespace zym {

class AddingBracket;
class CTransDatabase;

struct QueueingParts
{
    CTransDatabase& queue; // the logged-in account's transfer queue
    // False until a login has opened the queue: the calls then answer the QueueClosed text.
    std::function<bool()> queueOpen;
    AddingBracket& adding;   // the engine's BeginAdding/EndAdding: nothing starts meanwhile
    StopLoadFlags& stopLoad; // set by stopLoadDownload
    // Runs a script in the launchpad's main frame when the launchpad exists (any thread).
    std::function<void(const std::string& script)> runInLaunchpad;
};

} // namespace zym
