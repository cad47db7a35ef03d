#pragma once
// One synchronisation pass: the unsent rows of the local store go to the
// server's ROBOT in batches, each batch is marked sent locally once the server
// committed it (by a TSentMarker, while the next batch travels), and after a
// complete pass that sent rows the sent rows are deleted. Stepped
// one batch at a time, so that the thread running it can answer lookups between
// the batches.
//
// A batch that meets a concurrent writer (update conflict, lock timeout, unique
// key) is tried again after a short randomised wait; one that still fails, or
// fails for a reason of its own, is sent row by row, and the rows the server
// refuses are passed over for this pass while the rest go on.
//
// One pass at a time runs on a store, across processes (the window's tick, a
// scheduled --sync-once): a pass that read a row before another one sent its
// recount would otherwise overwrite the recount on the server.

#include "server/session.h"
#include "store/file_lock.h"
#include "store/local_store.h"
#include "store/sent_marker.h"

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kovrin {

struct TSyncReport {
    bool ServerLost = false; // the attachment broke off
    std::string Reason;      // the server's words when it did
    bool Busy = false;       // another pass on the same store was running: nothing was done
    std::string LocalError;  // the local store failed
    int Sent = 0;            // rows the server took
    std::vector<std::pair<TRowKey, std::string>> Failed; // rows passed over, with the error
    // Every unsent row reached the server and the sent rows were deleted.
    bool Complete() const { return !ServerLost && !Busy && LocalError.empty() && Failed.empty(); }
};

class TSyncPass {
  public:
    using TClock = std::chrono::steady_clock;
    static constexpr int MaxRetries = 4;

    TSyncPass(TServerSession& session, TSqliteFile& store);
    // Sends one batch (or waits out a retry); false once the pass is over.
    bool Step();
    // A batch tried again waits until then.
    TClock::time_point NotBefore() const { return notBefore_; }
    const TSyncReport& Report() const { return report_; }

  private:
    void SendPending();
    // Waits for the queued marks; an error among them is the pass's local error.
    void EndMarks();
    void Finish();

    TServerSession& session_;
    TSqliteFile& store_;
    std::optional<TRowKey> after_;
    std::vector<TRobotRow> pending_;
    int retries_ = 0;
    TClock::time_point notBefore_{};
    std::minstd_rand random_;
    bool over_ = false;
    TSyncReport report_;
    std::optional<TSentMarker> marker_; // from the first batch sent on
    std::optional<TFileLock> lock_;     // held from the first step to the end
};

} // namespace kovrin
