/*
 * Tests BoundedTaskQueue, which runs pushed tasks on a bounded number of worker threads and holds
 * a bounded number of waiting tasks. TaskLog makes tasks that record start order, how many run at
 * once and on which threads; a task can also block until Release is called, which keeps workers
 * busy on demand. The tests check first-in-first-out order with one worker, the worker cap and
 * dropping the oldest waiting task when the queue is full. They also check what happens when
 * thread starts are refused, and that destroying the queue drops waiting tasks while running ones
 * finish. Threads are counted through /proc/self/task, which exists on Linux.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "util/bounded_task_queue.h"
#include "util/thread_start_gate.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;

// Tasks that say when they run and wait for the test's word before they end. Each holds the
// log, which a worker may still touch after the test saw the task end.
class TaskLog : public std::enable_shared_from_this<TaskLog> {
public:
    // The log must be owned by a shared_ptr for shared_from_this in Task to work, which is why
    // construction goes through make_shared.
    static std::shared_ptr<TaskLog> Make() { return std::make_shared<TaskLog>(); }

    std::function<void()> Task(int number, bool holds = false) {
        // The captured `self` keeps the log alive in every copy of the task, even one a worker
        // runs after the test has moved on.
        return [this, self = shared_from_this(), number, holds] {
            {
                std::lock_guard lock(mutex_);
                ran_.push_back(number);
                ++running_;
                mostRunning_ = std::max(mostRunning_, running_);
                threads_.insert(std::this_thread::get_id());
            }
            changed_.notify_all();
            // Every held task waits on the same shared future, so one Release frees all of them,
            // including ones that start later, since a ready future stays ready.
            if (holds) release_.wait();
            {
                std::lock_guard lock(mutex_);
                --running_;
                ++ended_;
            }
            changed_.notify_all();
        };
    }
    // Call it at most once: a promise's value can be set once, and a second set_value throws
    // std::future_error.
    void Release() { releaser_.set_value(); }
    // Waits until `count` tasks have started (ended); false after ten seconds.
    bool WaitForStarted(std::size_t count) {
        std::unique_lock lock(mutex_);
        // wait_for with a predicate returns the predicate's value at timeout, hence false after
        // ten seconds.
        return changed_.wait_for(lock, 10s, [&] { return ran_.size() >= count; });
    }
    bool WaitForEnded(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return ended_ >= count; });
    }
    std::vector<int> Ran() {
        std::lock_guard lock(mutex_);
        return ran_;
    }
    int MostRunning() {
        std::lock_guard lock(mutex_);
        return mostRunning_;
    }
    std::size_t Threads() {
        std::lock_guard lock(mutex_);
        return threads_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> ran_;
    int running_ = 0;
    int mostRunning_ = 0;
    std::size_t ended_ = 0;
    std::set<std::thread::id> threads_;
    std::promise<void> releaser_;
    // This is declared after releaser_, so it is initialized after it. Reordering the two would
    // take the future from an unconstructed promise.
    std::shared_future<void> release_ = releaser_.get_future().share();
};

std::size_t ThreadsOfThisProcess() {
    // On Linux each thread of the process has one entry under /proc/self/task.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                  std::filesystem::directory_iterator()));
}

TEST(BoundedTaskQueue, OneWorkerRunsTheTasksInTheOrderTheyCame) {
    auto log = TaskLog::Make();
    // One worker and room for 100 waiting tasks: all 50 fit, so none is dropped and the order is
    // the push order.
    BoundedTaskQueue queue(1, 100);
    std::vector<int> expected;
    for (int number = 0; number < 50; ++number) {
        EXPECT_EQ(queue.Push(log->Task(number)), QueuedTask::Queued);
        expected.push_back(number);
    }
    ASSERT_TRUE(log->WaitForEnded(50));
    EXPECT_EQ(log->Ran(), expected);
    EXPECT_EQ(log->Threads(), 1u);
}

TEST(BoundedTaskQueue, NoMoreTasksRunAtOnceThanItHasWorkers) {
    auto log = TaskLog::Make();
    BoundedTaskQueue queue(2, 100);
    for (int number = 0; number < 10; ++number) queue.Push(log->Task(number, true));
    ASSERT_TRUE(log->WaitForStarted(2));
    std::this_thread::sleep_for(200ms);  // a third worker would have taken a task by now
    EXPECT_EQ(log->Ran().size(), 2u);
    log->Release();
    ASSERT_TRUE(log->WaitForEnded(10));
    EXPECT_EQ(log->MostRunning(), 2);
    EXPECT_EQ(log->Threads(), 2u);
}

// A task that is pushed out is destroyed unrun, and with it what it holds.
TEST(BoundedTaskQueue, AFullQueueDropsTheOldestWaitingTask) {
    auto log = TaskLog::Make();
    BoundedTaskQueue queue(1, 3);
    ASSERT_EQ(queue.Push(log->Task(0, true)), QueuedTask::Queued);
    ASSERT_TRUE(log->WaitForStarted(1));  // the worker is busy; the rest wait

    std::vector<std::weak_ptr<int>> held;
    std::vector<QueuedTask> outcomes;
    for (int number = 1; number <= 5; ++number) {
        auto token = std::make_shared<int>(number);
        held.push_back(token);
        outcomes.push_back(queue.Push([task = log->Task(number), token] { task(); }));
    }
    EXPECT_EQ(outcomes, (std::vector<QueuedTask>{QueuedTask::Queued, QueuedTask::Queued, QueuedTask::Queued,
                                                 QueuedTask::QueuedDroppingOldest, QueuedTask::QueuedDroppingOldest}));
    EXPECT_TRUE(held[0].expired());
    EXPECT_TRUE(held[1].expired());
    EXPECT_FALSE(held[2].expired());

    log->Release();
    ASSERT_TRUE(log->WaitForEnded(4));
    // The extra wait gives a dropped task time to show up in Ran if it had run anyway.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log->Ran(), (std::vector<int>{0, 3, 4, 5}));
}

TEST(BoundedTaskQueue, WithoutAnyWorkerATaskIsNotQueuedAndALaterOneStartsAWorker) {
    auto log = TaskLog::Make();
    BoundedTaskQueue queue(2, 10);
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> held = token;
    {
        // The test expects exactly one refused thread start while this is in scope, so no worker
        // exists for the push.
        test::RefusedThreadStarts refused;
        EXPECT_EQ(queue.Push([task = log->Task(1), token = std::move(token)] { task(); }), QueuedTask::NotQueued);
        EXPECT_EQ(refused.Refused(), 1);
    }
    // The refused task was destroyed rather than kept, so its token's last owner is gone.
    EXPECT_TRUE(held.expired()) << "the refused task is not kept";

    EXPECT_EQ(queue.Push(log->Task(2)), QueuedTask::Queued);
    ASSERT_TRUE(log->WaitForEnded(1));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log->Ran(), std::vector<int>{2});
}

// One worker runs; a second cannot be started: the task waits for the one that runs.
TEST(BoundedTaskQueue, ATaskWaitsForARunningWorkerWhenNoFurtherOneStarts) {
    auto log = TaskLog::Make();
    BoundedTaskQueue queue(2, 10);
    ASSERT_EQ(queue.Push(log->Task(1, true)), QueuedTask::Queued);
    ASSERT_TRUE(log->WaitForStarted(1));
    {
        test::RefusedThreadStarts refused;
        // Worker 1 is still held and the start of a second worker is refused. The task is queued
        // anyway and runs on worker 1 after Release.
        EXPECT_EQ(queue.Push(log->Task(2)), QueuedTask::Queued);
        EXPECT_EQ(refused.Refused(), 1);
    }
    log->Release();
    ASSERT_TRUE(log->WaitForEnded(2));
    EXPECT_EQ(log->Ran(), (std::vector<int>{1, 2}));
}

// The queue goes while its worker is busy: the waiting tasks go with it, the busy one ends on
// its own, and then the worker ends too.
TEST(BoundedTaskQueue, DestroyedItDropsWaitingTasksAndItsWorkersEndAfterTheirTask) {
    auto log = TaskLog::Make();
    const std::size_t threadsBefore = ThreadsOfThisProcess();
    auto waitingToken = std::make_shared<int>(2);
    std::weak_ptr<int> waiting = waitingToken;
    {
        BoundedTaskQueue queue(1, 10);
        queue.Push(log->Task(1, true));
        ASSERT_TRUE(log->WaitForStarted(1));
        queue.Push([task = log->Task(2), token = std::move(waitingToken)] { task(); });
    }
    EXPECT_TRUE(waiting.expired()) << "the waiting task goes with the queue";
    log->Release();
    ASSERT_TRUE(log->WaitForEnded(1));
    // The worker ends only after task 1 ends, so the thread count is polled for up to ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ThreadsOfThisProcess() > threadsBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_LE(ThreadsOfThisProcess(), threadsBefore);
    // Task 2 never ran: it went with the queue.
    EXPECT_EQ(log->Ran(), std::vector<int>{1});
}

}  // namespace
}  // namespace vesker
