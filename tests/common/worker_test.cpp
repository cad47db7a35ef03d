// The threads' primitives: the monitor, the task queue, the worker and the
// answer, driven from real threads (the tsan stage runs them too).

#include "common/answer.h"
#include "common/task_queue.h"
#include "common/worker.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kovrin {
namespace {

using namespace std::chrono_literals;
using TClock = TMonitor::TClock;

// Long enough for anything that is going to happen; a test waits this long
// only when something is wrong.
constexpr auto Patience = 20s;

// What a worker's hooks saw, under a monitor of its own.
struct TSeen {
    TMonitor Monitor;
    std::vector<std::string> Events;
    std::thread::id Thread;

    void Add(std::string event) {
        Monitor.Change([&] { Events.push_back(std::move(event)); });
    }
    std::vector<std::string> Now() const {
        return Monitor.Read([this] { return Events; });
    }
    // Waits until Count events were seen.
    bool WaitFor(std::size_t count) const {
        return Monitor.WaitUntil([&] { return Events.size() >= count; }, TClock::now() + Patience);
    }
};

TEST(Worker, RunsTasksFromManyThreadsInOrderOfEachOnItsOwnThread) {
    TSeen seen;
    std::vector<std::thread::id> threads;
    TWorker worker({.Begin = [&] { seen.Add("begin"); }, .End = [&] { seen.Add("end"); }});
    worker.Start();
    constexpr int Posters = 4;
    constexpr int Each = 200;
    std::vector<std::vector<int>> order(Posters);
    std::vector<std::thread> posters;
    for (int p = 0; p < Posters; ++p)
        posters.emplace_back([&, p] {
            for (int i = 0; i < Each; ++i)
                worker.Post([&, p, i] {
                    order[p].push_back(i);
                    threads.push_back(std::this_thread::get_id());
                });
        });
    for (std::thread& t : posters)
        t.join();
    worker.WaitIdle();
    // Read after WaitIdle without a lock: the tasks' writes happened before it returned.
    for (int p = 0; p < Posters; ++p) {
        ASSERT_EQ(order[p].size(), static_cast<std::size_t>(Each));
        for (int i = 0; i < Each; ++i)
            EXPECT_EQ(order[p][i], i);
    }
    ASSERT_EQ(threads.size(), static_cast<std::size_t>(Posters * Each));
    for (const std::thread::id id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    worker.Stop();
    EXPECT_EQ(seen.Now(), (std::vector<std::string>{"begin", "end"}));
}

// A step comes for a wake, and for a due time set by a change under the
// monitor while the worker sleeps with nothing due: no wake is needed then.
TEST(Worker, StepsWhenWokenAndWhenADueTimeSetUnderTheMonitorComes) {
    TSeen seen;
    std::optional<TClock::time_point> due; // under the worker's monitor
    TWorker* self = nullptr;
    TWorker worker({.Due = [&] { return due.value_or(TClock::time_point::max()); },
                    .Step =
                        [&] {
                            self->Monitor().Change([&] { due.reset(); });
                            seen.Add("step");
                        }});
    self = &worker;
    worker.Start();
    worker.Wake();
    ASSERT_TRUE(seen.WaitFor(1));
    worker.Monitor().Change([&] { due = TClock::now() + 30ms; });
    ASSERT_TRUE(seen.WaitFor(2));
    // A due time already past: the step comes at once.
    worker.Monitor().Change([&] { due = TClock::time_point::min(); });
    ASSERT_TRUE(seen.WaitFor(3));
    worker.Stop();
    EXPECT_EQ(seen.Now().size(), 3u);
}

TEST(Worker, WhatATurnThrowsEndsAtTheTurn) {
    TSeen seen;
    TWorker worker({.Begin = [] { throw std::runtime_error("no connection"); },
                    .Failed = [&](const char* what) { seen.Add(what); }});
    worker.Start();
    worker.Post([] { throw std::runtime_error("disk full"); });
    worker.Post([] { throw 42; });
    worker.Post([&] { seen.Add("still running"); });
    worker.WaitIdle();
    worker.Stop();
    EXPECT_EQ(seen.Now(), (std::vector<std::string>{"no connection", "disk full",
                                                    "an unknown error", "still running"}));
}

// Stop raises the flag before the interrupt, which ends the turn in progress;
// the tasks not yet begun never run, and a post after the stop is dropped.
TEST(Worker, StopInterruptsTheTurnInProgressAndDropsWhatWaits) {
    TSeen seen;
    TMonitor gate;
    bool open = false; // under gate
    TWorker worker({.End = [&] { seen.Add("end"); }});
    worker.Start();
    worker.Post([&] {
        seen.Add("blocked");
        gate.WaitUntil([&] { return open; });
        seen.Add(worker.StopFlag() ? "released by the stop" : "released early");
    });
    for (int i = 0; i < 3; ++i)
        worker.Post([&] { seen.Add("dropped task ran"); });
    ASSERT_TRUE(seen.WaitFor(1));
    worker.Stop([&] { gate.Change([&] { open = true; }); });
    worker.Post([&] { seen.Add("posted after the stop ran"); });
    EXPECT_EQ(seen.Now(), (std::vector<std::string>{"blocked", "released by the stop", "end"}));
    // WaitIdle after the stop returns at once.
    worker.WaitIdle();
}

TEST(TaskQueue, AnEventLoopsQueueWakesPerPostAndTakesNothingOnceClosed) {
    int wakes = 0; // under the queue's lock: Posted runs there
    TTaskQueue queue([&] { ++wakes; });
    std::vector<int> ran;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(queue.Post([&ran, i] { ran.push_back(i); }));
    });
    poster.join();
    while (const TTaskQueue::TTask task = queue.Take())
        task();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(queue.Monitor().Read([&] { return wakes; }), 3);

    EXPECT_TRUE(queue.Post([&] { ran.push_back(99); }));
    EXPECT_TRUE(queue.Close());
    EXPECT_FALSE(queue.Close());
    EXPECT_FALSE(queue.Post([&] { ran.push_back(100); }));
    EXPECT_FALSE(queue.Take());
    EXPECT_EQ(ran.size(), 3u);
    // No wake for a post the closed queue dropped.
    EXPECT_EQ(queue.Monitor().Read([&] { return wakes; }), 4);
}

TEST(Answer, AWaitGetsTheAnswerOrGivesUpAndTheLastHolderLetsGoOfIt) {
    {
        TAnswer<int> answer;
        std::thread giver([&] {
            std::this_thread::sleep_for(20ms);
            answer.Give(7);
        });
        EXPECT_EQ(answer.WaitUntil(TClock::now() + Patience), 7);
        giver.join();
        // Taken: a second wait finds none.
        EXPECT_EQ(answer.WaitUntil(TClock::now()), std::nullopt);
    }
    // The waiter gives up; the giver answers later and is the last to hold it.
    std::weak_ptr<int> given;
    TMonitor release;
    bool go = false; // under release
    auto answer = std::make_shared<TAnswer<std::shared_ptr<int>>>();
    std::thread giver([answer, &given, &release, &go] {
        release.WaitUntil([&] { return go; });
        auto value = std::make_shared<int>(1);
        given = value;
        answer->Give(std::move(value));
    });
    EXPECT_EQ(answer->WaitUntil(TClock::now() + 10ms), std::nullopt);
    answer.reset();
    release.Change([&] { go = true; });
    giver.join();
    EXPECT_TRUE(given.expired());
}

} // namespace
} // namespace kovrin
