#pragma once
// Marks the batches a synchronisation pass sent, on a thread of its own with
// its own connection to the local store: the durable commit of one batch's
// mark (a sync of the flash) runs while the next batch travels to the server.
// A mark still comes only after the server committed its batch; one lost in a
// crash makes the batch go again, which the server's insert-or-update takes
// as it took the first.

#include "common/worker.h"
#include "store/local_store.h"
#include "store/sqlite_file.h"

#include <optional>
#include <string>
#include <vector>

namespace kovrin {

class TSentMarker {
  public:
    explicit TSentMarker(std::string storePath);
    // Marks what is queued, then ends the thread.
    ~TSentMarker();
    TSentMarker(const TSentMarker&) = delete;
    TSentMarker& operator=(const TSentMarker&) = delete;

    // Queues Rows to be marked sent.
    void Mark(std::vector<TRobotRow> rows);
    // Waits until every queued batch is marked; returns the first error of the
    // local store, empty when there was none. After an error nothing more is
    // marked: those rows stay unsent and go again with the next pass.
    std::string Wait();
    // The first error so far, without waiting.
    std::string Error() const;

  private:
    // On the worker's thread.
    void MarkBatch(const std::vector<TRobotRow>& rows);
    void Failed(const std::string& error);

    const std::string path_;
    std::optional<TSqliteFile> store_; // the worker's thread's alone
    std::string error_;                // under the worker's monitor
    // Last: its thread ends before anything it uses goes.
    TWorker worker_;
};

} // namespace kovrin
