#include "server/sync_pass.h"

#include "config/log_categories.h"
#include "firebird/fb_error.h"
#include "server/robot_batch.h"

namespace kovrin {

TSyncPass::TSyncPass(TServerSession& session, TSqliteFile& store)
    : session_(session), store_(store), random_(std::random_device{}()) {}

bool TSyncPass::Step() {
    if (over_)
        return false;
    try {
        if (!lock_) {
            lock_.emplace(store_.Path() + ".sync");
            if (!lock_->Held()) {
                report_.Busy = true;
                over_ = true;
                return false;
            }
        }
        if (pending_.empty()) {
            pending_ = ReadUnsent(store_, after_, BatchRows);
            retries_ = 0;
            if (pending_.empty()) {
                Finish();
                return false;
            }
        }
        SendPending();
    } catch (const TFbError& e) {
        // SendPending lets only a lost connection through.
        report_.ServerLost = true;
        report_.Reason = e.what();
        over_ = true;
    } catch (const TDatabaseError& e) {
        report_.LocalError = e.what();
        over_ = true;
    }
    // A mark that failed ends the pass as any other failure of the local store.
    if (marker_ && !marker_->Error().empty())
        over_ = true;
    if (over_)
        EndMarks();
    return !over_;
}

void TSyncPass::SendPending() {
    std::vector<TRobotRow> sent;
    try {
        session_.SendBatch(pending_);
        sent = pending_;
    } catch (const TFbError& e) {
        if (e.ConnectionLost())
            throw;
        if (e.Transient() && retries_ < MaxRetries) {
            // Another handheld (or the host) writes the same rows: wait a little,
            // longer each time, and differently from the others.
            const int base = 50 << retries_++;
            std::uniform_int_distribution<int> wait(base, 4 * base);
            notBefore_ = TClock::now() + std::chrono::milliseconds(wait(random_));
            return;
        }
        std::vector<std::pair<std::size_t, std::string>> failed;
        try {
            failed = session_.SendEach(pending_);
        } catch (const TFbError& each) {
            if (each.ConnectionLost())
                throw;
            // Not even the rows one by one could be written (the transaction
            // itself failed): the whole batch waits for the next pass.
            for (std::size_t i = 0; i < pending_.size(); ++i)
                failed.emplace_back(i, each.what());
        }
        std::size_t next = 0;
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            if (next < failed.size() && failed[next].first == i) {
                report_.Failed.push_back(
                    {{pending_[i].SKOD, pending_[i].RAF}, failed[next].second});
                ++next;
            } else {
                sent.push_back(pending_[i]);
            }
        }
    }
    report_.Sent += static_cast<int>(sent.size());
    if (!sent.empty()) {
        if (!marker_)
            marker_.emplace(store_.Path());
        marker_->Mark(std::move(sent));
    }
    after_ = TRowKey{pending_.back().SKOD, pending_.back().RAF};
    pending_.clear();
}

void TSyncPass::EndMarks() {
    if (!marker_)
        return;
    const std::string error = marker_->Wait();
    if (report_.LocalError.empty())
        report_.LocalError = error;
    marker_.reset();
}

void TSyncPass::Finish() {
    over_ = true;
    // The rows to delete are the ones marked.
    EndMarks();
    // Rows sent by an earlier pass wait for a pass that sends rows of its own;
    // rows passed over stay unsent and go again with the next pass.
    if (!report_.ServerLost && report_.LocalError.empty() && report_.Sent > 0)
        DeleteSent(store_);
    if (report_.Complete())
        qCInfo(LogSync) << "sync pass:" << report_.Sent << "rows sent";
    else
        qCWarning(LogSync).noquote()
            << "sync pass:" << report_.Sent << "rows sent," << report_.Failed.size() << "refused"
            << (report_.ServerLost ? "; the server connection was lost" : "")
            << QString::fromStdString(report_.LocalError.empty()
                                          ? ""
                                          : "; the local store failed: " + report_.LocalError);
}

} // namespace kovrin
