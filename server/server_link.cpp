#include "server/server_link.h"

#include "common/answer.h"
#include "config/log_categories.h"

#include <QTimer>

namespace kovrin {
namespace {

// Lookups in a row that ran out of their wait before the link counts as too slow.
constexpr int LateLookupsForSlow = 2;
// How often a too slow link's round trip is timed.
constexpr std::chrono::milliseconds MeasureEvery{1000};

TFailureReason SlowReason() {
    return {"sunucu yavaş", "the server is too slow: lookups ran out of their wait"};
}

} // namespace

TServerLink::TServerLink(TOptions options) : inbox_(std::make_shared<TOwnerInbox>()) {
    auto gate = std::make_shared<TAttachGate>();
    lookup_ = std::make_unique<TLookupLane>(
        gate, inbox_, [this](const TLaneStatus& status) { LookupLaneChanged(status); });
    jobs_ = std::make_unique<TJobLane>(
        TJobLane::TFiles{options.StorePath, options.CataloguePath}, gate, inbox_,
        [this](const TLaneStatus& status) {
            LogReason();
            // The job lane found the server again: the lookups may use it too.
            if (status.State == TLaneState::Attached && !closed_ &&
                lookup_->Status().State != TLaneState::Attached)
                lookup_->AttachSoon();
            // It lost the link: whether the lookups' link is gone too is
            // the lookup lane's to find out, with a call of its own.
            if (status.State == TLaneState::Unreachable && status.LinkDown && !closed_) {
                ++verifying_;
                lookup_->Verify([this] { --verifying_; });
            }
        },
        TJobLane::THandlers{.TickFinished =
                                [this](const TTickResult& result) {
                                    tickRunning_ = false;
                                    // The tick checked its own attachment; the
                                    // lookups' one is checked too. (One found
                                    // lost is verified by the lane handler.)
                                    if (result.Checked && !closed_) {
                                        ++verifying_;
                                        lookup_->Verify([this] { --verifying_; });
                                    }
                                    // Each tick shows the state again.
                                    TellConnection();
                                    if (OnTickFinished)
                                        OnTickFinished(result);
                                },
                            .CatalogueRefreshed =
                                [this] {
                                    if (OnCatalogueRefreshed)
                                        OnCatalogueRefreshed();
                                }});
}

TServerLink::~TServerLink() {
    // Nothing the lanes still hand over may reach an owner that is going.
    inbox_->Close();
    lookup_.reset();
    jobs_.reset();
}

std::optional<TConnectResult> TServerLink::Connect(const TServerTarget& target,
                                                   const TServerPolicy& policy,
                                                   std::chrono::milliseconds wait) {
    closed_ = false;
    EndSlow();
    const auto until = std::chrono::steady_clock::now() + wait;
    // The lanes may answer after the wait gave up: they hold the answers too.
    auto result = std::make_shared<TAnswer<TConnectResult>>();
    auto lookupTried = std::make_shared<TAnswer<bool>>();
    lookup_->Connect(target, policy, [lookupTried] { lookupTried->Give(true); });
    jobs_->Connect(target, policy, [result](const TConnectResult& r) { result->Give(r); });
    std::optional<TConnectResult> connected = result->WaitUntil(until);
    // A scan right after the start goes to the server when it answers at all.
    if (connected && (connected->Outcome == TConnectOutcome::Connected ||
                      connected->Outcome == TConnectOutcome::VersionUnreadable))
        lookupTried->WaitUntil(until);
    if (Attached())
        ShowConnection(true);
    return connected;
}

void TServerLink::Prepare(const TServerTarget& target, const TServerPolicy& policy) {
    closed_ = false;
    lookup_->Connect(target, policy, {});
    jobs_->Prepare(target, policy);
}

void TServerLink::ConnectLater(const TServerTarget& target, const TServerPolicy& policy) {
    closed_ = false;
    EndSlow();
    ++connecting_;
    // Both lanes' attempts, counted on this thread; the job lane's result is told.
    struct TJoin {
        int left = 2;
        TConnectResult result;
    };
    auto join = std::make_shared<TJoin>();
    auto arrived = [this, join] {
        if (--join->left > 0)
            return;
        --connecting_;
        if (OnConnectFinished)
            OnConnectFinished(join->result);
    };
    auto inbox = inbox_;
    lookup_->Connect(target, policy, [inbox, arrived] { inbox->Post(arrived); });
    jobs_->Connect(target, policy, [inbox, join, arrived](const TConnectResult& result) {
        inbox->Post([join, result, arrived] {
            join->result = result;
            arrived();
        });
    });
}

void TServerLink::Disconnect() {
    closed_ = true;
    lookup_->Disconnect();
    jobs_->Disconnect();
    TellConnection();
}

bool TServerLink::Busy() const {
    return connecting_ > 0 || verifying_ > 0 || tickRunning_ || Refreshing() || pending_ || cut_;
}

bool TServerLink::Attached() const {
    return !closed_ && !slowFor_ && lookup_->Status().State == TLaneState::Attached;
}

void TServerLink::Lookup(const std::string& barcode, std::chrono::milliseconds wait,
                         std::function<void(const TLookupResult&)> answer) {
    const TLaneStatus status = lookup_->Status();
    if (closed_ || slowFor_ || status.State != TLaneState::Attached || cut_ || pending_) {
        answer({TLookupOutcome::Unreachable, {}, Reason().Turkish});
        return;
    }
    const unsigned long id = ++lastId_;
    pending_ = TPending{id, std::move(answer)};
    lookup_->Lookup(barcode, [this, id](const TLookupResult& result) { Answer(id, result); });
    // A call cut past the wait gets as long again to end before the link
    // itself counts as gone. Precise also for waits of 2 s and more, which Qt
    // would make coarse (up to 5 % late).
    QTimer::singleShot(
        wait, Qt::PreciseTimer, &context_,
        [this, id, generation = status.Generation, wait] { TimeOut(id, generation, wait); });
}

void TServerLink::Answer(unsigned long id, const TLookupResult& result) {
    if (cut_ == id)
        cut_.reset();
    if (!pending_ || pending_->Id != id)
        return; // given up on already
    // Answered within its wait (or failed at once): the link is not too slow.
    lateInRow_ = 0;
    const auto answer = std::move(pending_->Answer);
    pending_.reset();
    answer(result);
}

void TServerLink::TimeOut(unsigned long id, unsigned long generation,
                          std::chrono::milliseconds grace) {
    if (!pending_ || pending_->Id != id)
        return;
    cut_ = id;
    lookup_->Cut(generation, grace);
    const auto answer = std::move(pending_->Answer);
    pending_.reset();
    if (++lateInRow_ >= LateLookupsForSlow && !slowFor_)
        TooSlow(grace);
    answer({TLookupOutcome::Unreachable, {}, "the server did not answer in time"});
}

void TServerLink::TooSlow(std::chrono::milliseconds wait) {
    slowFor_ = wait;
    ++slowEpoch_;
    LogReason();
    ShowConnection(false);
    Measure();
}

void TServerLink::Measure() {
    lookup_->Measure([this, epoch = slowEpoch_](std::optional<std::chrono::milliseconds> took) {
        Measured(epoch, took);
    });
}

void TServerLink::Measured(unsigned long epoch, std::optional<std::chrono::milliseconds> took) {
    if (epoch != slowEpoch_ || !slowFor_)
        return;
    // Well under the wait: a lookup has room for the link's ups and downs.
    if (took && *took * 2 < *slowFor_) {
        EndSlow();
        LogReason();
        ShowConnection(Attached());
        return;
    }
    QTimer::singleShot(MeasureEvery, &context_, [this, epoch] {
        if (epoch == slowEpoch_ && slowFor_)
            Measure();
    });
}

void TServerLink::EndSlow() {
    slowFor_.reset();
    lateInRow_ = 0;
    ++slowEpoch_;
}

void TServerLink::Tick() {
    if (tickRunning_)
        return;
    tickRunning_ = true;
    jobs_->Tick();
}

void TServerLink::LookupLaneChanged(const TLaneStatus& status) {
    LogReason();
    // Late lookups in a row are counted on one attachment.
    lateInRow_ = 0;
    // A lookup lane that lost its attachment answers its cut lookup too.
    ShowConnection(!closed_ && status.State == TLaneState::Attached);
}

std::string TServerLink::LinkDescription() const {
    return jobs_->Status().Link;
}

TFailureReason TServerLink::Reason() const {
    if (slowFor_)
        return SlowReason();
    const TLaneStatus lookups = lookup_->Status();
    return lookups.Reason.Turkish.empty() ? jobs_->Status().Reason : lookups.Reason;
}

void TServerLink::LogReason() {
    const std::string reason = Reason().English;
    // A close on purpose has no reason, and is no news of the server.
    if (reason == loggedReason_ || (reason.empty() && !Attached()))
        return;
    loggedReason_ = reason;
    if (reason.empty())
        qCInfo(LogServer, "the server can be used again");
    else
        qCWarning(LogServer, "the server cannot be used: %s", reason.c_str());
}

void TServerLink::TellConnection() {
    const bool attached = Attached();
    shown_ = attached;
    if (OnConnectionChanged)
        OnConnectionChanged(attached);
}

void TServerLink::ShowConnection(bool attached) {
    if (!shown_ && !attached) {
        shown_ = false;
        return;
    }
    if (shown_ == attached)
        return;
    shown_ = attached;
    if (OnConnectionChanged)
        OnConnectionChanged(attached);
}

} // namespace kovrin
