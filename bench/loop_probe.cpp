#include "loop_probe.h"

#include <QEventLoop>
#include <algorithm>

namespace kovrin::bench {

TLoopProbe::TLoopProbe(std::chrono::milliseconds period) : period_(period) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(period_);
    connect(&timer_, &QTimer::timeout, this, &TLoopProbe::Fired);
}

void TLoopProbe::Start() {
    late_.clear();
    last_ = Clock::now();
    timer_.start();
}

void TLoopProbe::Stop() {
    timer_.stop();
    const double held = Ms(last_, Clock::now()) - static_cast<double>(period_.count());
    if (held > 0)
        late_.push_back(held);
}

void TLoopProbe::Fired() {
    const Clock::time_point now = Clock::now();
    late_.push_back(std::max(0.0, Ms(last_, now) - static_cast<double>(period_.count())));
    last_ = now;
}

double TLoopProbe::LongestStallMs() const {
    return late_.empty() ? 0 : *std::max_element(late_.begin(), late_.end());
}

TSummary TLoopProbe::Stalls() const {
    return Summarize(late_);
}

bool RunLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(std::chrono::milliseconds(2));
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    deadline.start(limit);
    loop.exec();
    return done();
}

void RunLoopFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace kovrin::bench
