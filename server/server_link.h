#pragma once
// The program's link to the host database: two lanes, each a thread with an
// attachment of its own. The lookup lane answers the operator's scans; the job
// lane connects and checks the version, runs the synchronisation tick, the
// catalogue refresh and the attaching again. Their owner (the main window,
// whose thread must never wait on the network) asks and gets the answers back
// as calls on its own thread; only the first connection is waited for, and
// never longer than the wait given.
//
// Whether the server counts as connected (the shield on btnCon, a scan asked
// of the server or of the catalogue) is the lookup lane's state: a fact about
// the link, taken from its calls and attaches, never from a wait on a lock.
// A link too slow for the lookups counts as not connected as well: after two
// lookups in a row that ran out of their wait, scans are answered at once
// from the catalogue while the lookup lane times a round trip now and then;
// the server answers scans again once one takes less than half the wait.

#include "server/job_lane.h"
#include "server/lookup_lane.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kovrin {

class TServerLink {
  public:
    struct TOptions {
        std::string StorePath;     // the local store the tick reads and marks
        std::string CataloguePath; // the catalogue the job lane refreshes
    };

    explicit TServerLink(TOptions options);
    // Stops both lanes; a call in progress is cut.
    ~TServerLink();
    TServerLink(const TServerLink&) = delete;
    TServerLink& operator=(const TServerLink&) = delete;

    // Run on the thread that made this object, from its event loop. The one
    // way the connection's state reaches the owner: true when it turned
    // connected, false when it turned not connected; told again after each tick.
    std::function<void(bool attached)> OnConnectionChanged;
    std::function<void(const TConnectResult&)> OnConnectFinished;
    std::function<void(const TTickResult&)> OnTickFinished;
    std::function<void()> OnCatalogueRefreshed;

    // Attaches both lanes (an attachment to another target is dropped first)
    // and reads the version, waiting at most Wait; nothing when the server did
    // not answer in time. The attach goes on in the background then.
    std::optional<TConnectResult> Connect(const TServerTarget& target, const TServerPolicy& policy,
                                          std::chrono::milliseconds wait);
    // Begins attaching both lanes to Target, one after the other, without
    // waiting and without telling anything: a Connect to the same target then
    // finds them attached (or on the way).
    void Prepare(const TServerTarget& target, const TServerPolicy& policy);
    // The same as Connect without waiting: the result comes through
    // OnConnectFinished, once both lanes tried.
    void ConnectLater(const TServerTarget& target, const TServerPolicy& policy);
    // Closes both attachments at once: a call in progress is cut, an idle
    // attachment is ended the normal way; no attaching again until the next
    // Connect.
    void Disconnect();

    // Asks the server for the product of Barcode; never waits. Answer runs on
    // this thread: with the server's answer, or Unreachable once Wait passed
    // (the call alone is cut, the attachment stays) or at once while the
    // server is out of reach or still busy with a lookup it was cut from.
    void Lookup(const std::string& barcode, std::chrono::milliseconds wait,
                std::function<void(const TLookupResult&)> answer);
    bool Attached() const;
    // The link of the background work as the server sees it ("bağlantı
    // şifreli, sıkıştırılmış"); empty while not attached.
    std::string LinkDescription() const;
    // Why the server cannot be used now (a slow link, the lookups' reason, the
    // job lane's); empty reasons while it can.
    TFailureReason Reason() const;
    // Tells the owner the connection's state now, changed or not (the state
    // after the start-up, the picture a tick shows again).
    void TellConnection();

    // Starts a synchronisation tick unless one is running; OnTickFinished follows.
    void Tick();
    bool TickRunning() const { return tickRunning_; }
    bool Refreshing() const { return jobs_->Refreshing(); }
    // Something asked of the server has not been answered yet: a connection,
    // a lookup, a tick or a catalogue refresh.
    bool Busy() const;

  private:
    void LookupLaneChanged(const TLaneStatus& status);
    // Logs Reason() when it changed: once per change, not at every attempt
    // that fails for the same reason.
    void LogReason();
    // A state not told before is told only once the connection was made: a
    // first attach that fails changes no picture.
    void ShowConnection(bool attached);
    void Answer(unsigned long id, const TLookupResult& result);
    void TimeOut(unsigned long id, unsigned long generation, std::chrono::milliseconds grace);
    // The link counts as too slow for lookups of Wait from now on.
    void TooSlow(std::chrono::milliseconds wait);
    // Times a round trip on the lookups' link while it counts as too slow.
    void Measure();
    void Measured(unsigned long epoch, std::optional<std::chrono::milliseconds> took);
    // Leaves the slow state (at a new Connect, or when a round trip is fast again).
    void EndSlow();

    // Pending lookup: the one out on the lookup lane and not yet answered.
    struct TPending {
        unsigned long Id = 0;
        std::function<void(const TLookupResult&)> Answer;
    };

    QObject context_;
    std::shared_ptr<TOwnerInbox> inbox_;
    std::unique_ptr<TLookupLane> lookup_;
    std::unique_ptr<TJobLane> jobs_;
    bool closed_ = false;       // Disconnect'ed, until the next Connect
    std::string loggedReason_;  // Reason() as the log told it last
    std::optional<bool> shown_; // the state the owner was told last
    std::optional<TPending> pending_;
    unsigned long lastId_ = 0;
    // A lookup given up on and cut, whose call is still on the lane: lookups
    // meanwhile would only queue behind it.
    std::optional<unsigned long> cut_;
    // Lookups in a row that ran out of their wait.
    int lateInRow_ = 0;
    // The wait of the lookups that found the link too slow, while it counts so.
    std::optional<std::chrono::milliseconds> slowFor_;
    // Counts the slow states, so that a round trip timed for one that ended
    // is not taken for the next.
    unsigned long slowEpoch_ = 0;
    bool tickRunning_ = false;
    int connecting_ = 0; // ConnectLater's not yet finished
    int verifying_ = 0;  // checks of the lookup lane's link not yet done
};

} // namespace kovrin
