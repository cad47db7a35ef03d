#include "server/owner_inbox.h"

#include <QSocketNotifier>
#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kovrin {

TOwnerInbox::TOwnerInbox()
    : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), queue_([this] {
          const std::uint64_t one = 1;
          // A full counter still wakes the reader: nothing is lost.
          [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
      }) {
    if (fd_ < 0)
        throw std::runtime_error("no eventfd for the server's answers");
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
}

TOwnerInbox::~TOwnerInbox() {
    Close();
}

void TOwnerInbox::Post(std::function<void()> work) {
    queue_.Post(std::move(work));
}

void TOwnerInbox::Close() {
    if (!queue_.Close())
        return;
    notifier_.reset();
    close(fd_);
}

void TOwnerInbox::Drain() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read_ = read(fd_, &count, sizeof count);
    // Work may open a message box whose loop drains the rest meanwhile.
    while (const std::function<void()> work = queue_.Take())
        work();
}

} // namespace kovrin
