#pragma once
// An advisory lock (flock) on a file, across processes: one synchronisation
// of a local store at a time, one window on a program directory. The lock
// goes with the process, so a program killed halfway leaves nothing held.

#include <string>

namespace kovrin {

class TFileLock {
  public:
    // Tries to take the lock on the file at Path (made when missing), without waiting.
    explicit TFileLock(const std::string& path);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // False when another holds it. A lock file that cannot be made (a
    // read-only directory) holds nothing back: nothing could be written
    // there either.
    bool Held() const { return held_; }

  private:
    int fd_ = -1;
    bool held_ = false;
};

} // namespace kovrin
