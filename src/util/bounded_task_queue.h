#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace vesker {

// What became of a task handed to BoundedTaskQueue::Push.
enum class QueuedTask {
    Queued,                 // it waits for a worker
    QueuedDroppingOldest,   // it waits; the queue was full, so the oldest waiting task was dropped
    NotQueued,              // no worker runs and none could be started: the task was dropped
};

// Runs tasks in the order they came on at most `workers` threads of its own, started as tasks
// arrive and kept for the queue's life. At most `capacity` tasks wait at once; one more pushes
// the oldest waiting task out, unrun. Push may be called from any thread.
//
// Destroying the queue drops the tasks still waiting; a task under way runs to its end on its
// worker, which then ends. Workers hold only state of their own, never the queue object.
class BoundedTaskQueue {
public:
    BoundedTaskQueue(std::size_t workers, std::size_t capacity);
    ~BoundedTaskQueue();
    BoundedTaskQueue(const BoundedTaskQueue&) = delete;
    BoundedTaskQueue& operator=(const BoundedTaskQueue&) = delete;

    QueuedTask Push(std::function<void()> task);

private:
    struct State;
    // A worker's life: runs waiting tasks until the queue stops.
    static void Serve(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

}  // namespace vesker
