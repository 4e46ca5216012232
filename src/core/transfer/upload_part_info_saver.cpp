/*
 * The constructor starts a thread that runs Loop. Changed sets dirty_ under lock_ and wakes the
 * thread. Loop clears the flag and writes outside the lock, so confirmations that arrive during a
 * write set it again and produce one more write. Each write and Forget hold writeLock_, and gone_
 * turns away every write that begins after Forget.
 */
#include "transfer/upload_part_info_saver.h"

#include "platform/thread_signal_stack.h"
#include "platform/thread_start.h"
#include "transfer/upload_part_info.h"

namespace zym {

PartInfoSaver::PartInfoSaver(std::string path, const UploadPartQueue& queue,
                             std::function<void()> onWriteFailed)
    : path_(std::move(path)), queue_(queue), onWriteFailed_(std::move(onWriteFailed))
{
    std::error_code refused;
    // Without its thread (the system refused one) the saver writes on the confirming connection.
    threaded_ = StartThread(
        thread_,
        [this] {
            ThreadSignalStack signalStack;
            Loop();
        },
        refused);
}

PartInfoSaver::~PartInfoSaver()
{
    // Joining in the destructor ends the thread before the members it uses are destroyed.
    Finish();
}

void PartInfoSaver::Changed()
{
    // threaded_ is set only in the constructor, so this choice never changes during the saver's
    // life.
    if (!threaded_) {
        WriteNow();
        return;
    }
    {
        std::lock_guard g(lock_);
        dirty_ = true;
    }
    wake_.notify_one();
}

void PartInfoSaver::Finish()
{
    {
        std::lock_guard g(lock_);
        done_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PartInfoSaver::Forget()
{
    std::lock_guard w(writeLock_);
    gone_ = true;
    RemovePartInfo(path_);
}

void PartInfoSaver::Loop()
{
    std::unique_lock g(lock_);
    for (;;) {
        // dirty_ is checked before done_, so a write still pending when Finish sets done_ is made
        // before the thread returns.
        wake_.wait(g, [this] { return dirty_ || done_; });
        if (dirty_) {
            dirty_ = false;
            g.unlock();
            WriteNow();
            g.lock();
            continue;
        }
        return; // done, nothing pending
    }
}

void PartInfoSaver::WriteNow()
{
    std::lock_guard w(writeLock_);
    if (gone_) {
        return;
    }
    const std::vector<PartRecord> records = queue_.Confirmed();
    // An empty list writes nothing. failureReported_ changes only under writeLock_, so
    // onWriteFailed_ runs at most once.
    if (!records.empty() && !WritePartInfo(path_, records) && !failureReported_) {
        failureReported_ = true;
        if (onWriteFailed_) {
            onWriteFailed_();
        }
    }
}

} // namespace zym
