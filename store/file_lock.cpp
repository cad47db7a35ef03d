#include "store/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kovrin {

TFileLock::TFileLock(const std::string& path)
    : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    held_ = fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

TFileLock::~TFileLock() {
    if (fd_ >= 0)
        close(fd_); // the lock goes with the descriptor
}

} // namespace kovrin
