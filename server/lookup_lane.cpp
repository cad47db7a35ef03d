#include "server/lookup_lane.h"

#include "firebird/fb_error.h"

namespace kovrin {

TLookupLane::TLookupLane(std::shared_ptr<TAttachGate> gate, std::shared_ptr<TOwnerInbox> inbox,
                         std::function<void(const TLaneStatus&)> changed)
    : TLane("lookup", std::move(gate), inbox, std::move(changed)), inbox_(std::move(inbox)) {
    Start();
}

TLookupLane::~TLookupLane() {
    Stop();
}

void TLookupLane::Connect(const TServerTarget& target, const TServerPolicy& policy,
                          std::function<void()> done) {
    Post([this, target, policy, done = std::move(done)] {
        Target(target, policy);
        Attach();
        if (done)
            done();
    });
}

void TLookupLane::AttachSoon() {
    Post([this] { Attach(); });
}

void TLookupLane::Verify(std::function<void()> done) {
    Post([this, done = std::move(done)] {
        Check();
        inbox_->Post(done);
    });
}

void TLookupLane::Measure(std::function<void(std::optional<std::chrono::milliseconds>)> done) {
    Post([this, done = std::move(done)] {
        std::optional<std::chrono::milliseconds> took;
        const TClock::time_point start = TClock::now();
        if (Check())
            took = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start);
        inbox_->Post([done, took] { done(took); });
    });
}

void TLookupLane::Lookup(const std::string& barcode,
                         std::function<void(const TLookupResult&)> answer) {
    Post([this, barcode, answer = std::move(answer)] {
        const TLookupResult result = Find(barcode);
        inbox_->Post([answer, result] { answer(result); });
    });
}

void TLookupLane::Attached() {
    Session().PrepareLookup();
}

TLookupResult TLookupLane::Find(const std::string& barcode) {
    if (!Session().Attached())
        return {};
    // A cancel meant for a lookup that had already ended hits the next one:
    // that one is asked again, once.
    for (int attempt = 0;; ++attempt) {
        try {
            const std::optional<TProduct> product = Session().FindProduct(barcode);
            if (product)
                return {TLookupOutcome::Found, *product, {}};
            return {TLookupOutcome::NotFound, {}, {}};
        } catch (const TFbError& e) {
            if (e.ConnectionLost()) {
                Lose(ReasonOf(e));
                return {TLookupOutcome::Unreachable, {}, e.what()};
            }
            if (e.Has(isc_cancelled)) {
                if (attempt == 0)
                    continue;
                return {TLookupOutcome::Unreachable, {}, e.what()};
            }
            return {TLookupOutcome::Failed, {}, e.what()};
        }
    }
}

} // namespace kovrin
