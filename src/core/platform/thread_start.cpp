#include "platform/thread_start.h"

#include <atomic>

namespace zym {
namespace {

std::atomic<int> refusals{0};

} // namespace

void RefuseThreadStarts(int count)
{
    refusals.store(count > 0 ? count : 0);
}

bool TakeThreadRefusal()
{
    int left = refusals.load();
    while (left > 0) {
        if (refusals.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return false;
}

} // namespace zym
