#include "server/job_lane.h"

#include "config/log.h"
#include "config/log_categories.h"
#include "firebird/fb_error.h"

#include <ctime>

namespace kovrin {
namespace {

// A catalogue refresh reads this long between two looks at the queue.
constexpr std::chrono::milliseconds RefreshSlice{50};

} // namespace

TJobLane::TJobLane(TFiles files, std::shared_ptr<TAttachGate> gate,
                   std::shared_ptr<TOwnerInbox> inbox,
                   std::function<void(const TLaneStatus&)> changed, THandlers handlers)
    : TLane("job", std::move(gate), inbox, std::move(changed)), files_(std::move(files)),
      inbox_(std::move(inbox)), handlers_(std::move(handlers)) {
    Start();
}

TJobLane::~TJobLane() {
    Stop();
}

void TJobLane::Connect(const TServerTarget& target, const TServerPolicy& policy,
                       std::function<void(const TConnectResult&)> done) {
    Post([this, target, policy, done = std::move(done)] { done(Connect(target, policy)); });
}

void TJobLane::Prepare(const TServerTarget& target, const TServerPolicy& policy) {
    Post([this, target, policy] {
        Target(target, policy);
        Attach();
    });
}

void TJobLane::Tick() {
    Post([this] { StartTick(); });
}

void TJobLane::Begin() {
    // A Qt Sql connection belongs to the thread that made it.
    store_.emplace("tick");
}

void TJobLane::Finish() {
    store_.reset();
}

TConnectResult TJobLane::Connect(const TServerTarget& target, const TServerPolicy& policy) {
    Target(target, policy);
    if (!Attach()) {
        const TLaneStatus status = Status();
        return {status.LinkDown ? TConnectOutcome::NotAnswering : TConnectOutcome::Refused, 0,
                status.Reason};
    }
    try {
        return {TConnectOutcome::Connected, Session().ReadVersion(), {}};
    } catch (const TFbError& e) {
        if (e.ConnectionLost())
            Lose(ReasonOf(e));
        return {TConnectOutcome::VersionUnreadable, 0, ReasonOf(e)};
    }
}

void TJobLane::Attached() {
    if (!refresh_ && CatalogueDue(files_.CataloguePath, Policy().CatalogueMaxAgeHours,
                                  static_cast<long long>(std::time(nullptr)))) {
        refresh_.emplace(Session(), files_.CataloguePath);
        refreshing_ = true;
    }
}

TLane::TClock::time_point TJobLane::NextDue() const {
    TClock::time_point due = TClock::time_point::max();
    if (tick_)
        due = std::min(due, tick_->NotBefore());
    if (refresh_)
        due = TClock::time_point::min();
    return due;
}

void TJobLane::StepWork() {
    if (tick_ && TClock::now() >= tick_->NotBefore() && !tick_->Step()) {
        const TSyncReport report = tick_->Report();
        tick_.reset();
        EndTick(report);
    }
    if (refresh_ && !refresh_->Step(RefreshSlice))
        EndRefresh();
}

void TJobLane::StartTick() {
    if (tick_)
        return; // one at a time: the running one answers
    // A tick is also a chance to attach again.
    if (!Attach()) {
        FinishTick({});
        return;
    }
    if (!store_->IsOpen())
        OpenLocalStore(*store_, files_.StorePath);
    if (!store_->IsOpen()) {
        // No local store: nothing to send, and nothing to tell but whether
        // the server still answers.
        FinishTick({.Checked = Check()});
        return;
    }
    tick_.emplace(Session(), *store_);
}

void TJobLane::EndTick(const TSyncReport& report) {
    if (report.ServerLost)
        Lose({report.Reason, report.Reason});
    if (!report.LocalError.empty())
        Tell(LogSync, "the local store failed during a tick: " + report.LocalError);
    TTickResult result;
    result.ReachedServer = report.Sent > 0;
    // A tick that exchanged nothing with the server says nothing about it:
    // a ping does.
    if (!report.ServerLost && report.Sent == 0 && report.Failed.empty())
        result.Checked = Check();
    for (const auto& [key, error] : report.Failed) {
        if (reported_.insert({key.SKOD, key.RAF, error}).second)
            result.Failures.push_back(error);
    }
    FinishTick(std::move(result));
}

void TJobLane::FinishTick(TTickResult result) {
    inbox_->Post([finished = handlers_.TickFinished, result = std::move(result)] {
        if (finished)
            finished(result);
    });
}

void TJobLane::EndRefresh() {
    const bool succeeded = refresh_->Succeeded();
    const bool lost = refresh_->ServerLost();
    const std::string error = refresh_->Error();
    refresh_.reset();
    refreshing_ = false;
    // Cut at the end of the program: nothing to tell.
    if (!succeeded && !Stopping())
        Tell(LogStore, "the catalogue was not refreshed: " + error);
    if (lost)
        Lose({error, error});
    if (succeeded)
        inbox_->Post([refreshed = handlers_.CatalogueRefreshed] {
            if (refreshed)
                refreshed();
        });
}

void TJobLane::EndWork() {
    // The tick's rows wait for the next tick; the refresh is abandoned with the
    // old catalogue whole and starts again at the next attach that finds it due.
    if (tick_) {
        tick_.reset();
        FinishTick({});
    }
    if (refresh_) {
        refresh_.reset();
        refreshing_ = false;
    }
}

} // namespace kovrin
