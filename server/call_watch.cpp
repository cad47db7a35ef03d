#include "server/call_watch.h"

#include "firebird/fb_attachment.h"

namespace kovrin {

TCallWatch::TCallWatch(std::function<void()> aborted)
    : abortedHook_(std::move(aborted)), thread_([this] { Run(); }) {}

TCallWatch::~TCallWatch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

unsigned long TCallWatch::Watch(unsigned int handle, bool remote) {
    std::unique_lock lock(mutex_);
    // An abort running on the old handle must end before the client may hand
    // the same number to another attachment.
    wake_.wait(lock, [this] { return !aborting_; });
    handle_ = handle;
    remote_ = remote;
    deadline_.reset();
    abortFor_ = 0;
    abortNext_ = false;
    cutFor_ = 0;
    return ++generation_;
}

unsigned long TCallWatch::Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

TCallWatch::TCall::TCall(TCallWatch& watch, std::chrono::milliseconds limit) : watch_(watch) {
    {
        std::lock_guard lock(watch_.mutex_);
        outer_ = watch_.deadline_;
        watch_.deadline_ = TClock::now() + limit;
    }
    watch_.wake_.notify_all();
}

TCallWatch::TCall::~TCall() {
    std::lock_guard lock(watch_.mutex_);
    watch_.deadline_ = outer_;
    // A cut asked for this call ends with it: it must not reach the next one.
    watch_.cutFor_ = 0;
    if (!outer_ && !watch_.abortNext_)
        watch_.abortFor_ = 0;
}

void TCallWatch::Abort(unsigned long generation) {
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_ || handle_ == 0)
            return;
        abortFor_ = generation;
        abortNext_ = true;
    }
    wake_.notify_all();
}

void TCallWatch::AbortRunning(unsigned long generation) {
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_ || handle_ == 0 || !deadline_)
            return;
        abortFor_ = generation;
    }
    wake_.notify_all();
}

void TCallWatch::Cut(unsigned long generation, std::chrono::milliseconds grace) {
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_ || handle_ == 0 || !deadline_)
            return;
        cutFor_ = generation;
        cutGrace_ = grace;
    }
    wake_.notify_all();
}

bool TCallWatch::Aborted() const {
    std::lock_guard lock(mutex_);
    return handle_ != 0 && aborted_ == generation_;
}

void TCallWatch::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const bool overdue = deadline_ && TClock::now() >= *deadline_;
        if (handle_ != 0 && deadline_ && (overdue || abortFor_ == generation_)) {
            const unsigned int handle = handle_;
            const bool remote = remote_;
            aborted_ = generation_;
            deadline_.reset();
            abortFor_ = 0;
            aborting_ = true;
            lock.unlock();
            if (remote)
                AbortAttachment(handle);
            else
                CancelCall(handle);
            if (abortedHook_)
                abortedHook_();
            lock.lock();
            aborting_ = false;
            wake_.notify_all();
            continue;
        }
        if (handle_ != 0 && cutFor_ == generation_ && deadline_) {
            const unsigned int handle = handle_;
            cutFor_ = 0;
            // Past the grace the link itself is taken for gone.
            deadline_ = std::min(*deadline_, TClock::now() + cutGrace_);
            aborting_ = true;
            lock.unlock();
            CancelCall(handle);
            lock.lock();
            aborting_ = false;
            wake_.notify_all();
            continue;
        }
        if (deadline_)
            wake_.wait_until(lock, *deadline_);
        else
            wake_.wait(lock);
    }
}

} // namespace kovrin
