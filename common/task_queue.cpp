#include "common/task_queue.h"

namespace kovrin {

TTaskQueue::TTaskQueue(std::function<void()> posted) : posted_(std::move(posted)) {}

bool TTaskQueue::Post(TTask task) {
    return monitor_.Change([&] {
        if (closed_)
            return false;
        tasks_.push_back(std::move(task));
        if (posted_)
            posted_();
        return true;
    });
}

void TTaskQueue::Wake() {
    monitor_.Change([this] { woken_ = true; });
}

bool TTaskQueue::Close() {
    // Dropped outside the lock: a task's captures may take locks of their own when they go.
    std::deque<TTask> dropped;
    const bool wasOpen = monitor_.Change([&] {
        if (closed_)
            return false;
        closed_ = true;
        dropped.swap(tasks_);
        return true;
    });
    return wasOpen;
}

TTaskQueue::TTurn TTaskQueue::Next(const std::function<TClock::time_point()>& due) {
    const auto ready = [this] { return closed_ || woken_ || !tasks_.empty(); };
    const auto when = [&due] { return due ? due() : TClock::time_point::max(); };
    return monitor_.ChangeWhen(ready, when, [this](bool) {
        TTurn turn;
        if (closed_)
            return turn;
        woken_ = false;
        if (tasks_.empty()) {
            turn.Kind = TKind::Step;
            return turn;
        }
        turn.Kind = TKind::Task;
        turn.Task = std::move(tasks_.front());
        tasks_.pop_front();
        running_ = true;
        return turn;
    });
}

TTaskQueue::TTask TTaskQueue::Take() {
    return monitor_.Change([this] {
        TTask task;
        if (closed_ || tasks_.empty())
            return task;
        task = std::move(tasks_.front());
        tasks_.pop_front();
        return task;
    });
}

void TTaskQueue::Done() {
    monitor_.Change([this] { running_ = false; });
}

void TTaskQueue::WaitIdle() {
    monitor_.WaitUntil([this] { return closed_ || (tasks_.empty() && !running_); });
}

} // namespace kovrin
