#pragma once
// Work handed from the server's threads to the thread that owns them (the
// window's), run there from its event loop. The hand-over is a task queue
// whose posts also write to an eventfd the owner's loop watches: every step of
// it is visible to ThreadSanitizer, which Qt's own cross-thread events are not.

#include "common/task_queue.h"

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace kovrin {

class TOwnerInbox {
  public:
    // On the owner's thread.
    TOwnerInbox();
    ~TOwnerInbox();
    TOwnerInbox(const TOwnerInbox&) = delete;
    TOwnerInbox& operator=(const TOwnerInbox&) = delete;

    // Any thread: Work runs on the owner's thread. Dropped once the inbox is closed.
    void Post(std::function<void()> work);
    // On the owner's thread: nothing posted from now on runs.
    void Close();

  private:
    void Drain();

    const int fd_;
    // Writes to fd_ under the queue's lock, so never after the close.
    TTaskQueue queue_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kovrin
