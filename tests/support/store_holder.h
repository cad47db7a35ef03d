#pragma once
// Another process holding a lock on a SQLite file, as a second program, a
// backup or a --sync-once beside the window would: the sqlite3 shell inside a
// transaction that it ends when told.

#include <QProcess>
#include <string>

namespace kovrin::test {

class StoreHolder {
  public:
    enum class Kind {
        Writer, // a write transaction: no other writer gets in
        Reader, // a read transaction: in a rollback journal no commit gets through
    };
    // Starts the shell and returns once the lock is held.
    StoreHolder(const std::string& path, Kind kind);
    // Releases the lock unless done before.
    ~StoreHolder();
    StoreHolder(const StoreHolder&) = delete;
    StoreHolder& operator=(const StoreHolder&) = delete;

    // Ends the transaction and the shell.
    void Release();

  private:
    std::string path_;
    QProcess shell_;
};

} // namespace kovrin::test
