#pragma once
// Bounds the server calls of one attachment. A call that outlasts its limit (a
// link that froze, a host that stopped answering) is cut by aborting the
// attachment from a thread of the watch's own, which the Firebird client allows:
// the stuck call and every later one on the attachment fail at once. The owner
// of a call that waits too long (a lookup the window gave up on) asks for a
// lighter cut of that call alone, without touching the client itself.

#include "common/worker.h"
#include "firebird/fb_attachment.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kovrin {

class TCallWatch {
  public:
    using TClock = std::chrono::steady_clock;

    // Aborted runs on the watch's thread after each abort, so that the thread
    // making the calls learns of it also when it is not in a call.
    explicit TCallWatch(std::function<void()> aborted = {});
    ~TCallWatch();
    TCallWatch(const TCallWatch&) = delete;
    TCallWatch& operator=(const TCallWatch&) = delete;

    // The attachment (its canceller) calls are made on from now on; none for
    // none. Remote: an attachment to a network server, whose calls are cut by
    // aborting it; a call on the embedded engine, which has no link and must
    // never be aborted, is cancelled instead. Waits for an abort in progress.
    // Returns the attachment's generation.
    unsigned long Watch(std::shared_ptr<TFbCanceller> canceller, bool remote);
    // Generation of the attachment watched now.
    unsigned long Generation() const;

    // One call on the watched attachment, from its start to its end. Calls may
    // nest; the outer one's limit holds again when the inner one ends.
    class TCall {
      public:
        TCall(TCallWatch& watch, std::chrono::milliseconds limit);
        ~TCall();
        TCall(const TCall&) = delete;
        TCall& operator=(const TCall&) = delete;

      private:
        TCallWatch& watch_;
        std::optional<TClock::time_point> outer_;
    };

    // Cuts the call in progress on the attachment of Generation, or else the
    // next one made on it (the lane is stopping: whatever it calls now must
    // end), unless another attachment is watched by now. Any thread; returns
    // at once.
    void Abort(unsigned long generation);
    // Cuts the call in progress on the attachment of Generation; an idle
    // attachment is left alone. Any thread; returns at once.
    void AbortRunning(unsigned long generation);
    // Cancels the call in progress on the attachment of Generation (and only
    // that call: the attachment stays); a call still running Grace later, as
    // on a link that no longer answers, aborts the attachment. Nothing when no
    // call is in progress. Any thread; returns at once.
    void Cut(unsigned long generation, std::chrono::milliseconds grace);
    // A call on the watched attachment was cut for good (aborted, or on the
    // embedded engine cancelled): it is to be let go.
    bool Aborted() const;

  private:
    // The worker's: when the watch must act next, and the act.
    TClock::time_point Due() const;
    void Step();

    // Under the worker's monitor.
    std::shared_ptr<TFbCanceller> canceller_;
    bool remote_ = false;
    unsigned long generation_ = 0;
    std::optional<TClock::time_point> deadline_;
    unsigned long abortFor_ = 0;
    bool abortNext_ = false; // abortFor_ outlives the call in progress
    unsigned long cutFor_ = 0;
    std::chrono::milliseconds cutGrace_{0};
    unsigned long aborted_ = 0;
    bool aborting_ = false; // an abort or cancel is on its way to the client
    const std::function<void()> abortedHook_;
    // Last: its thread ends before anything it uses goes.
    TWorker worker_;
};

} // namespace kovrin
