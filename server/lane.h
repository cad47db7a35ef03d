#pragma once
// A lane to the host database: a thread of its own with an attachment of its
// own, a queue of work for it, and a call watch that bounds every call on it.
// Two lanes keep the operator's lookups apart from the background work, so
// that a lock wait or a long read on one never delays the other.
//
// The lane knows where the server is (its target) and keeps attaching while
// it is out of reach, at most every ReattachEvery. What it does besides is its
// kind's (TLookupLane, TJobLane): the work that belongs to an attachment ends
// with it.
//
// Its state is the owner's to read at any time, stamped with the generation
// of the attachment it speaks of; every change of it is also handed to the
// owner's thread through the inbox.

#include "common/worker.h"
#include "server/attach_gate.h"
#include "server/call_watch.h"
#include "server/failure_reason.h"
#include "server/owner_inbox.h"
#include "server/session.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kovrin {

// How the server is used, besides where it is.
struct TServerPolicy {
    std::chrono::milliseconds CallLimit{30000};     // a single call longer than this is cut
    std::chrono::milliseconds ReattachEvery{10000}; // attach attempts while unreachable
    // A check of an idle attachment (one round trip) that waits longer than
    // this (or than CallLimit, when shorter) finds the link gone.
    std::chrono::milliseconds PingLimit{10000};
    int CatalogueMaxAgeHours = 12; // 0: no catalogue
};

enum class TLaneState {
    Closed,      // no target, or closed on purpose
    Attached,    // attached, and the last call on it went through
    Unreachable, // the last attach or call found the link broken
};

struct TLaneStatus {
    TLaneState State = TLaneState::Closed;
    unsigned long Generation = 0; // of the attachment the state speaks of
    TFailureReason Reason;        // why it is not attached: the server's or the link's words
    // Not attached because the link is down (host silent, network error), not
    // because the server refused (login, database file).
    bool LinkDown = false;
    // The link as the server sees it (DescribeLink) while attached; empty otherwise.
    std::string Link;
};

class TLane {
  public:
    using TClock = std::chrono::steady_clock;

    // Changed runs on the owner's thread after every change of the state.
    // Gate is shared by the lanes to one server: their attaches take turns.
    TLane(std::string name, std::shared_ptr<TAttachGate> gate, std::shared_ptr<TOwnerInbox> inbox,
          std::function<void(const TLaneStatus&)> changed);
    virtual ~TLane();
    TLane(const TLane&) = delete;
    TLane& operator=(const TLane&) = delete;

    // Any thread: Task runs on the lane's thread, after what was posted before.
    void Post(std::function<void()> task);
    // Any thread. Closes the attachment and forgets the target: a call in
    // progress is cut, an idle attachment is ended the normal way.
    void Disconnect();
    TLaneStatus Status() const;
    // Cuts the call in progress on the attachment of Generation alone; one
    // that does not end within Grace takes the attachment with it.
    void Cut(unsigned long generation, std::chrono::milliseconds grace);

  protected:
    // On the owner's thread: the derived class calls Start at the end of
    // its constructor and Stop at the start of its destructor, so that the
    // thread never runs a hook of a half-made or half-gone object.
    void Start();
    void Stop();

    // The hooks, all on the lane's thread.
    // Right after an attach (throws TFbError: the attach counts as failed).
    virtual void Attached() {}
    // The attachment is going (lost, closed, retargeted): its work ends.
    virtual void EndWork() {}
    // When the lane next has work of its own to step; max when none.
    virtual TClock::time_point NextDue() const { return TClock::time_point::max(); }
    virtual void StepWork() {}
    virtual void Begin() {}
    virtual void Finish() {}

    // On the lane's thread.
    // Sets where the server is; a new target drops the attachment to the old one.
    void Target(const TServerTarget& target, const TServerPolicy& policy);
    // Attaches to the target unless attached; false when that failed.
    bool Attach();
    // Drops the attachment as lost: its work ends, and the lane attaches again later.
    void Lose(const TFailureReason& reason);
    // The reason of an error on this lane's attachment.
    TFailureReason ReasonOf(const TFbError& error) const;
    // Drops the attachment on purpose (the normal way when idle) and forgets the target.
    void Close();
    // Checks the attachment with one round trip; a failed check drops it as
    // lost (and the lane attaches again later). False when not attached after.
    bool Check();
    bool Stopping() const { return worker_.StopFlag(); }
    const std::optional<TServerTarget>& CurrentTarget() const { return target_; }
    const TServerPolicy& Policy() const { return policy_; }
    TServerSession& Session() { return session_; }

  private:
    // A worker's turn with no task: attach again when due, or step the work.
    void Step();
    void End();
    // A call cut from outside (past its limit): the link counts as lost.
    void LetGoIfCut();
    void SetStatus(TLaneState state, TFailureReason reason, bool linkDown);
    TClock::time_point ReattachDue() const;
    // Something went wrong that no one caught: said, and the work of now ends.
    void Fail(const char* what);
    // The bound of a ping.
    std::chrono::milliseconds PingBound() const;

    const std::string name_;
    const std::shared_ptr<TAttachGate> gate_;
    const std::shared_ptr<TOwnerInbox> inbox_;
    const std::function<void(const TLaneStatus&)> changed_;
    // Before what its thread uses: the watch reports aborts through it.
    TWorker worker_;
    // A Disconnect is on its way: what it cuts is no loss to tell.
    std::atomic<bool> closing_{false};
    TServerPolicy policy_;
    std::optional<TServerTarget> target_;
    // An uncompressed link is told once a lane, not at every reattach.
    bool toldUncompressed_ = false;
    TClock::time_point lastAttempt_{};

    TLaneStatus status_; // under the worker's monitor

    TCallWatch watch_;
    TServerSession session_;
};

} // namespace kovrin
