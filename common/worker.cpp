#include "common/worker.h"

#include <exception>

namespace kovrin {

TWorker::TWorker(TLoop loop) : loop_(std::move(loop)) {}

TWorker::~TWorker() {
    Stop();
}

void TWorker::Start() {
    thread_ = std::thread([this] { Run(); });
}

void TWorker::Stop(const std::function<void()>& interrupt) {
    stopping_ = true;
    queue_.Close();
    if (interrupt)
        interrupt();
    if (thread_.joinable())
        thread_.join();
}

void TWorker::Run() {
    Turn(loop_.Begin);
    for (;;) {
        TTaskQueue::TTurn turn;
        try {
            turn = queue_.Next(loop_.Due);
        } catch (...) {
            // Nothing more can be waited for: the work ends as at a stop.
            Fail("the worker could not wait for its next turn");
            break;
        }
        if (turn.Kind == TTaskQueue::TKind::Closed)
            break;
        if (turn.Kind == TTaskQueue::TKind::Task) {
            Turn(turn.Task);
            // Its captures go before the task counts as done.
            turn.Task = nullptr;
            queue_.Done();
        } else {
            Turn(loop_.Step);
        }
    }
    Turn(loop_.End);
}

void TWorker::Turn(const std::function<void()>& work) {
    if (!work)
        return;
    try {
        work();
    } catch (const std::exception& e) {
        Fail(e.what());
    } catch (...) {
        Fail("an unknown error");
    }
}

void TWorker::Fail(const char* what) {
    if (!loop_.Failed)
        return;
    try {
        loop_.Failed(what);
    } catch (...) {
        // Telling failed too: the thread goes on all the same.
    }
}

} // namespace kovrin
