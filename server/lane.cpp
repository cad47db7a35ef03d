#include "server/lane.h"

#include "config/log.h"
#include "config/log_categories.h"
#include "firebird/fb_error.h"
#include "server/link_state.h"

namespace kovrin {
namespace {

TFailureReason CutReason() {
    return {"sunucu zamanında yanıt vermedi, bağlantı kesildi",
            "a call did not end in time: the link was cut"};
}

} // namespace

TLane::TLane(std::string name, std::shared_ptr<TAttachGate> gate,
             std::shared_ptr<TOwnerInbox> inbox, std::function<void(const TLaneStatus&)> changed)
    : name_(std::move(name)), gate_(std::move(gate)), inbox_(std::move(inbox)),
      changed_(std::move(changed)),
      worker_({.Begin = [this] { Begin(); },
               .Due = [this] { return std::min(NextDue(), ReattachDue()); },
               .Step = [this] { Step(); },
               .End = [this] { End(); },
               .Failed = [this](const char* what) { Fail(what); }}),
      watch_([this] { worker_.Wake(); }), session_(watch_, policy_.CallLimit, &worker_.StopFlag()) {
}

TLane::~TLane() = default;

void TLane::Start() {
    worker_.Start();
}

void TLane::Stop() {
    worker_.Stop([this] {
        // Nor may it wait for the other lane's attach.
        gate_->Wake();
        // A call stuck on a dead link would hold the thread: cut it, or the
        // next one the lane makes before it sees that it stops.
        watch_.Abort(watch_.Generation());
    });
}

void TLane::Post(std::function<void()> task) {
    worker_.Post([this, task = std::move(task)] {
        LetGoIfCut();
        task();
        LetGoIfCut();
    });
}

TLaneStatus TLane::Status() const {
    return worker_.Monitor().Read([this] { return status_; });
}

void TLane::Cut(unsigned long generation, std::chrono::milliseconds grace) {
    watch_.Cut(generation, grace);
}

void TLane::Disconnect() {
    closing_ = true;
    watch_.AbortRunning(watch_.Generation());
    Post([this] { Close(); });
}

void TLane::Step() {
    LetGoIfCut();
    if (!session_.Attached() && target_ && TClock::now() >= ReattachDue())
        Attach();
    else
        StepWork();
    LetGoIfCut();
}

void TLane::End() {
    try {
        EndWork();
        Finish();
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    session_.Detach();
}

void TLane::LetGoIfCut() {
    if (session_.Attached() && watch_.Aborted())
        Lose(CutReason());
}

void TLane::Fail(const char* what) {
    Tell(LogServer, "the " + name_ + " lane's work ended on an error: " + what);
    try {
        EndWork();
    } catch (...) {
        // Already ending: what it could not end goes with the attachment.
    }
}

TLane::TClock::time_point TLane::ReattachDue() const {
    if (session_.Attached() || !target_)
        return TClock::time_point::max();
    return lastAttempt_ + policy_.ReattachEvery;
}

void TLane::Target(const TServerTarget& target, const TServerPolicy& policy) {
    policy_ = policy;
    session_.SetCallLimit(policy.CallLimit);
    const bool moved = target_ && (target_->Database != target.Database ||
                                   target_->Account.User != target.Account.User ||
                                   target_->Account.Password != target.Account.Password);
    target_ = target;
    if (moved && session_.Attached()) {
        EndWork();
        session_.Close(PingBound());
    }
}

bool TLane::Attach() {
    if (session_.Attached())
        return true;
    if (!target_)
        return false;
    lastAttempt_ = TClock::now();
    std::optional<TAttachGate::TPass> pass;
    TClock::time_point start;
    try {
        // A host that does not answer holds up no other lane.
        session_.Probe(*target_);
        pass.emplace(*gate_, worker_.StopFlag());
        if (!pass->Passed())
            return false;
        start = TClock::now();
        session_.Attach(*target_, TServerSession::TProbe::Done);
        Attached();
    } catch (const TFbError& e) {
        session_.Detach();
        SetStatus(TLaneState::Unreachable, ReasonOf(e), e.ConnectionLost());
        return false;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start);
    qCInfo(LogServer, "%s lane attached to %s in %lld ms (%s)", name_.c_str(),
           target_->Database.c_str(), static_cast<long long>(took.count()),
           DescribeLink(session_.Link()).c_str());
    const TLinkState& link = session_.Link();
    if (link.Kind == TLinkKind::Network && !link.Compressed && !toldUncompressed_) {
        toldUncompressed_ = true;
        qCWarning(LogServer,
                  "%s lane: the server does not compress the link; it goes on "
                  "uncompressed",
                  name_.c_str());
    }
    SetStatus(TLaneState::Attached, {}, false);
    return true;
}

TFailureReason TLane::ReasonOf(const TFbError& error) const {
    return FailureReason(error, target_ ? target_->Database : std::string());
}

std::chrono::milliseconds TLane::PingBound() const {
    return std::min(policy_.CallLimit, policy_.PingLimit);
}

void TLane::Lose(const TFailureReason& reason) {
    if (closing_) {
        // Cut by the Disconnect whose Close follows.
        EndWork();
        session_.Detach();
        return;
    }
    qCWarning(LogServer, "%s lane lost its attachment: %s", name_.c_str(), reason.English.c_str());
    EndWork();
    session_.Detach();
    lastAttempt_ = TClock::now();
    SetStatus(target_ ? TLaneState::Unreachable : TLaneState::Closed, reason, true);
}

bool TLane::Check() {
    if (!session_.Attached())
        return false;
    try {
        session_.Ping(PingBound());
        return true;
    } catch (const TFbError& e) {
        // Whatever the words: an attachment that cannot answer a ping is no use.
        Lose(ReasonOf(e));
        return false;
    }
}

void TLane::Close() {
    target_.reset();
    EndWork();
    session_.Close(PingBound());
    closing_ = false;
    SetStatus(TLaneState::Closed, {}, false);
}

void TLane::SetStatus(TLaneState state, TFailureReason reason, bool linkDown) {
    TLaneStatus status;
    status.State = state;
    status.Generation = session_.Generation();
    status.Reason = std::move(reason);
    status.LinkDown = linkDown;
    status.Link = state == TLaneState::Attached ? DescribeLink(session_.Link()) : "";
    worker_.Monitor().Change([this, &status] { status_ = status; });
    inbox_->Post([changed = changed_, status] {
        if (changed)
            changed(status);
    });
}

} // namespace kovrin
