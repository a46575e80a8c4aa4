/*
 * Runs pushed tasks on worker threads that are started on demand, up to a limit. At most a fixed
 * number of tasks wait, and the oldest is pushed out when the queue is full. The queue and its
 * workers share one State through a shared pointer, so the State lives on until the last worker
 * leaves. Destroying the queue sets stopping and drops the waiting tasks; each worker finishes the
 * task it is running, then exits.
 */
#include "util/bounded_task_queue.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "util/thread_start.h"

namespace vesker {

struct BoundedTaskQueue::State {
    struct Waiting {
        std::uint64_t number;
        std::function<void()> task;
    };

    // Both bounds are at least 1, so a queue made with 0 and 0 still starts one worker and keeps
    // one waiting task.
    State(std::size_t mostWorkers, std::size_t capacity)
        : mostWorkers(std::max<std::size_t>(mostWorkers, 1)), capacity(std::max<std::size_t>(capacity, 1)) {}

    const std::size_t mostWorkers;
    const std::size_t capacity;
    std::mutex mutex;  // guards everything below
    std::condition_variable taskOrStop;
    std::deque<Waiting> waiting;
    std::uint64_t nextNumber = 0;
    std::size_t workers = 0;  // started, or being started
    std::size_t busy = 0;     // workers running a task
    bool stopping = false;
};

void BoundedTaskQueue::Serve(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->taskOrStop.wait(lock, [&] { return state->stopping || !state->waiting.empty(); });
        // Stopping is checked before a task is taken, so once it is set no further task starts.
        if (state->stopping) break;
        std::function<void()> task = std::move(state->waiting.front().task);
        state->waiting.pop_front();
        ++state->busy;
        lock.unlock();
        task();
        task = nullptr;  // what the task holds goes before the next wait
        lock.lock();
        --state->busy;
    }
    --state->workers;
}

BoundedTaskQueue::BoundedTaskQueue(std::size_t workers, std::size_t capacity)
    : state_(std::make_shared<State>(workers, capacity)) {}

BoundedTaskQueue::~BoundedTaskQueue() {
    std::deque<State::Waiting> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->waiting);
    }
    state_->taskOrStop.notify_all();
    // The dropped tasks go here, outside the lock.
}

QueuedTask BoundedTaskQueue::Push(std::function<void()> task) {
    std::function<void()> pushedOut;  // these two are destroyed outside the lock
    std::function<void()> unrun;
    std::unique_lock lock(state_->mutex);
    QueuedTask outcome = QueuedTask::Queued;
    // With capacity 2 and A, B waiting, pushing C drops A and leaves B, C.
    if (state_->waiting.size() >= state_->capacity) {
        pushedOut = std::move(state_->waiting.front().task);
        state_->waiting.pop_front();
        outcome = QueuedTask::QueuedDroppingOldest;
    }
    const std::uint64_t number = state_->nextNumber++;
    state_->waiting.push_back({number, std::move(task)});

    // Each waiting task beyond the workers without one may bring another worker.
    const std::size_t free = state_->workers - state_->busy;
    // For example, with 2 workers and 1 busy there is 1 free worker. One waiting task wakes the
    // idle worker; a second starts a third worker unless mostWorkers is 2.
    if (state_->waiting.size() <= free || state_->workers >= state_->mostWorkers) {
        lock.unlock();
        state_->taskOrStop.notify_one();
        return outcome;
    }
    // Counted before StartThread runs unlocked, so pushes in the meantime see it and do not start
    // another worker for the same tasks.
    ++state_->workers;
    lock.unlock();
    if (StartThread([state = state_] { Serve(state); })) {
        state_->taskOrStop.notify_one();
        return outcome;
    }

    lock.lock();
    --state_->workers;
    if (state_->workers > 0) {
        // A worker that runs takes it in its turn.
        lock.unlock();
        state_->taskOrStop.notify_one();
        return outcome;
    }
    // Nobody would ever run it.
    const auto own = std::find_if(state_->waiting.begin(), state_->waiting.end(),
                                  [number](const State::Waiting& each) { return each.number == number; });
    if (own != state_->waiting.end()) {
        unrun = std::move(own->task);
        state_->waiting.erase(own);
    }
    return QueuedTask::NotQueued;
}

}  // namespace vesker
