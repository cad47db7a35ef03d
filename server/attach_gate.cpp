#include "server/attach_gate.h"

namespace kovrin {

TAttachGate::TPass::TPass(TAttachGate& gate, const std::atomic<bool>& stop) : gate_(gate) {
    std::unique_lock lock(gate_.mutex_);
    gate_.free_.wait(lock, [&] { return !gate_.held_ || stop; });
    if (stop)
        return;
    gate_.held_ = true;
    passed_ = true;
}

TAttachGate::TPass::~TPass() {
    if (!passed_)
        return;
    {
        std::lock_guard lock(gate_.mutex_);
        gate_.held_ = false;
    }
    gate_.free_.notify_all();
}

void TAttachGate::Wake() {
    {
        // Under the mutex: a waiter between its look at the flag and its wait
        // cannot miss this.
        std::lock_guard lock(mutex_);
    }
    free_.notify_all();
}

} // namespace kovrin
