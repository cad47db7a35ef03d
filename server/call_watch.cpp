#include "server/call_watch.h"

#include "config/log.h"
#include "config/log_categories.h"

namespace kovrin {

TCallWatch::TCallWatch(std::function<void()> aborted)
    : abortedHook_(std::move(aborted)),
      worker_({.Due = [this] { return Due(); },
               .Step = [this] { Step(); },
               .Failed =
                   [](const char* what) {
                       Tell(LogServer, std::string("the call watch failed: ") + what);
                   }}) {
    worker_.Start();
}

TCallWatch::~TCallWatch() {
    worker_.Stop();
}

unsigned long TCallWatch::Watch(std::shared_ptr<TFbCanceller> canceller, bool remote) {
    // An abort on its way to the old attachment ends first: the watch tells
    // of it for that attachment's generation alone.
    return worker_.Monitor().ChangeWhen([this] { return !aborting_; },
                                        [] { return TClock::time_point::max(); },
                                        [&](bool) {
                                            canceller_ = std::move(canceller);
                                            remote_ = remote;
                                            deadline_.reset();
                                            abortFor_ = 0;
                                            abortNext_ = false;
                                            cutFor_ = 0;
                                            return ++generation_;
                                        });
}

unsigned long TCallWatch::Generation() const {
    return worker_.Monitor().Read([this] { return generation_; });
}

TCallWatch::TCall::TCall(TCallWatch& watch, std::chrono::milliseconds limit) : watch_(watch) {
    watch_.worker_.Monitor().Change([this, limit] {
        outer_ = watch_.deadline_;
        watch_.deadline_ = TClock::now() + limit;
    });
}

TCallWatch::TCall::~TCall() {
    watch_.worker_.Monitor().Change([this] {
        watch_.deadline_ = outer_;
        // A cut asked for this call ends with it: it must not reach the next one.
        watch_.cutFor_ = 0;
        if (!outer_ && !watch_.abortNext_)
            watch_.abortFor_ = 0;
    });
}

void TCallWatch::Abort(unsigned long generation) {
    worker_.Monitor().Change([&] {
        if (generation != generation_ || !canceller_)
            return;
        abortFor_ = generation;
        abortNext_ = true;
    });
}

void TCallWatch::AbortRunning(unsigned long generation) {
    worker_.Monitor().Change([&] {
        if (generation != generation_ || !canceller_ || !deadline_)
            return;
        abortFor_ = generation;
    });
}

void TCallWatch::Cut(unsigned long generation, std::chrono::milliseconds grace) {
    worker_.Monitor().Change([&] {
        if (generation != generation_ || !canceller_ || !deadline_)
            return;
        cutFor_ = generation;
        cutGrace_ = grace;
    });
}

bool TCallWatch::Aborted() const {
    return worker_.Monitor().Read([this] { return canceller_ && aborted_ == generation_; });
}

TCallWatch::TClock::time_point TCallWatch::Due() const {
    // Only a call in progress on an attachment is ever cut.
    if (!canceller_ || !deadline_)
        return TClock::time_point::max();
    if (abortFor_ == generation_ || cutFor_ == generation_)
        return TClock::time_point::min();
    return *deadline_;
}

void TCallWatch::Step() {
    enum class TAct { None, Abort, Cancel };
    struct TTodo {
        TAct Act = TAct::None;
        std::shared_ptr<TFbCanceller> Canceller;
        bool Remote = false;
        bool Final = false; // the call is let go for good: the hook hears of it
    };
    const TTodo todo = worker_.Monitor().Change([this] {
        TTodo todo;
        if (!canceller_ || !deadline_)
            return todo;
        todo.Canceller = canceller_;
        if (TClock::now() >= *deadline_ || abortFor_ == generation_) {
            // An attachment to a network server is aborted; the embedded
            // engine, which has no link, only ever cancels.
            todo.Act = remote_ ? TAct::Abort : TAct::Cancel;
            todo.Final = true;
            aborted_ = generation_;
            deadline_.reset();
            abortFor_ = 0;
        } else if (cutFor_ == generation_) {
            todo.Act = TAct::Cancel;
            cutFor_ = 0;
            // Past the grace the link itself is taken for gone.
            deadline_ = std::min(*deadline_, TClock::now() + cutGrace_);
        } else {
            return todo;
        }
        aborting_ = true;
        return todo;
    });
    if (todo.Act == TAct::None)
        return;
    if (todo.Act == TAct::Abort)
        todo.Canceller->Abort();
    else
        todo.Canceller->CancelCall();
    if (todo.Final && abortedHook_)
        abortedHook_();
    worker_.Monitor().Change([this] { aborting_ = false; });
}

} // namespace kovrin
