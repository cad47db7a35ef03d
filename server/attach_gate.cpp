#include "server/attach_gate.h"

namespace kovrin {

TAttachGate::TPass::TPass(TAttachGate& gate, const std::atomic<bool>& stop) : gate_(gate) {
    passed_ = gate_.monitor_.ChangeWhen([&] { return !gate_.held_ || stop; },
                                        [] { return TMonitor::TClock::time_point::max(); },
                                        [&](bool) {
                                            if (stop)
                                                return false;
                                            gate_.held_ = true;
                                            return true;
                                        });
}

TAttachGate::TPass::~TPass() {
    if (passed_)
        gate_.monitor_.Change([this] { gate_.held_ = false; });
}

void TAttachGate::Wake() {
    // Waiters look at their stop flag again; one between its look and its
    // wait cannot miss this (the change is made under the lock).
    monitor_.Change([] {});
}

} // namespace kovrin
