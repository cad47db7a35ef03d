#pragma once
// The background lane: the connection with its version check, the
// synchronisation tick, the catalogue refresh, and attaching again while the
// server is out of reach. A lock wait or a long read here never reaches the
// operator's lookups, which have a lane of their own.

#include "server/catalogue_refresh.h"
#include "server/lane.h"
#include "server/sync_pass.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kovrin {

enum class TConnectOutcome {
    Connected,         // attached (or still attached) and the version was read
    Refused,           // the server answered and refused (login, database file)
    NotAnswering,      // the host or the server did not answer
    VersionUnreadable, // attached, but the version could not be read
};

struct TConnectResult {
    TConnectOutcome Outcome = TConnectOutcome::NotAnswering;
    int Version = 0;
    TFailureReason Reason; // the server's or the link's words when not Connected
};

struct TTickResult {
    bool ReachedServer = false; // counted rows reached the server in this tick
    // Nothing was sent: the tick checked its attachment with a ping instead,
    // and it answered.
    bool Checked = false;
    // Rows the server refused in this tick, each reported once per run of the program.
    std::vector<std::string> Failures;
};

class TJobLane : public TLane {
  public:
    struct TFiles {
        std::string StorePath;     // the local store the tick reads and marks
        std::string CataloguePath; // the catalogue the lane refreshes
    };
    struct THandlers {
        std::function<void(const TTickResult&)> TickFinished;
        std::function<void()> CatalogueRefreshed;
    };

    // The handlers run on the owner's thread.
    TJobLane(TFiles files, std::shared_ptr<TAttachGate> gate, std::shared_ptr<TOwnerInbox> inbox,
             std::function<void(const TLaneStatus&)> changed, THandlers handlers);
    ~TJobLane() override;

    // Any thread. Where the server is: attaches (dropping an attachment to
    // another target first) and reads the version; Done runs on this lane's
    // thread with the result.
    void Connect(const TServerTarget& target, const TServerPolicy& policy,
                 std::function<void(const TConnectResult&)> done);
    // Any thread. Where the server is: attaches (dropping an attachment to
    // another target first), and nothing more.
    void Prepare(const TServerTarget& target, const TServerPolicy& policy);
    // Starts a synchronisation tick; TickFinished follows.
    void Tick();
    // A refresh of the catalogue is under way (any thread).
    bool Refreshing() const { return refreshing_; }

  protected:
    void Attached() override;
    void EndWork() override;
    TClock::time_point NextDue() const override;
    void StepWork() override;
    void Begin() override;
    void Finish() override;

  private:
    TConnectResult Connect(const TServerTarget& target, const TServerPolicy& policy);
    void StartTick();
    void EndTick(const TSyncReport& report);
    void FinishTick(TTickResult result);
    void EndRefresh();

    const TFiles files_;
    const std::shared_ptr<TOwnerInbox> inbox_;
    const THandlers handlers_;
    std::optional<TSqliteFile> store_;
    std::optional<TSyncPass> tick_;
    std::optional<TCatalogueRefresh> refresh_;
    std::atomic<bool> refreshing_{false};
    std::set<std::tuple<int, std::string, std::string>> reported_;
};

} // namespace kovrin
