#pragma once
// The operator's lane: product lookups and nothing else but the attach they
// need. Its lookup statement is prepared right after the attach, so that a
// lookup costs one round trip.

#include "server/catalogue.h"
#include "server/lane.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kovrin {

enum class TLookupOutcome {
    Found,
    NotFound,
    Unreachable, // no answer from the server: the link is down or the call was cut
    Failed,      // the server answered with an error of its own (view missing, no right)
};

struct TLookupResult {
    TLookupOutcome Outcome = TLookupOutcome::Unreachable;
    TProduct Product;
    std::string Reason; // the server's words, for Failed and Unreachable
};

class TLookupLane : public TLane {
  public:
    TLookupLane(std::shared_ptr<TAttachGate> gate, std::shared_ptr<TOwnerInbox> inbox,
                std::function<void(const TLaneStatus&)> changed);
    ~TLookupLane() override;

    // Any thread. Where the server is; attaches at once (dropping an
    // attachment to another target first). Done runs on this lane's thread
    // after the attempt.
    void Connect(const TServerTarget& target, const TServerPolicy& policy,
                 std::function<void()> done);
    // Any thread. Attaches unless attached (the job lane found the server again).
    void AttachSoon();
    // Any thread. Checks the link with one round trip (the job lane lost its
    // own, or a tick had nothing to send); Done runs on the owner's thread
    // afterwards.
    void Verify(std::function<void()> done);
    // Any thread. Times one round trip (a ping) on the lookups' attachment;
    // Done runs on the owner's thread with it, or with nothing when the
    // lane is not attached or the ping failed.
    void Measure(std::function<void(std::optional<std::chrono::milliseconds>)> done);
    // Any thread: Answer runs on the owner's thread with the lookup's result.
    void Lookup(const std::string& barcode, std::function<void(const TLookupResult&)> answer);

  protected:
    void Attached() override;

  private:
    TLookupResult Find(const std::string& barcode);

    std::shared_ptr<TOwnerInbox> inbox_;
};

} // namespace kovrin
