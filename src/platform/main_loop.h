#pragma once

#include <functional>
#include <memory>

namespace vesker::platform {

// The user-interface thread's loop, over the process's default GLib main context.
// Posted tasks and timers run on whatever thread runs the loop.
class MainLoop {
public:
    MainLoop();
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Runs until Quit; returns at once when Quit came first.
    void Run();
    void Quit();

private:
    struct State;
    State* state_;
};

// Runs `task` on the main loop soon; callable from any thread, in the order of the calls.
void PostToMainLoop(std::function<void()> task);

// Posts tasks to the main loop on behalf of one object: tasks still waiting when the poster
// is destroyed are dropped, so they never reach an object that is gone. Make it the owner's
// last member, so that it goes first.
class TaskPosterRef;
class OwnedTaskPoster {
public:
    void Post(std::function<void()> task);
    // A handle that posts on this poster's behalf from any thread, also after it is gone.
    TaskPosterRef Ref() const;

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Posts for an OwnedTaskPoster; copies may be kept anywhere. Tasks posted after the poster is
// gone, or still waiting when it goes, are dropped.
class TaskPosterRef {
public:
    TaskPosterRef() = default;  // posts nothing
    void Post(std::function<void()> task) const;

private:
    friend class OwnedTaskPoster;
    explicit TaskPosterRef(std::weak_ptr<bool> alive) : alive_(std::move(alive)) {}
    std::weak_ptr<bool> alive_;
};

// Calls `tick` every `periodMs` milliseconds on the main loop until RemoveTimer.
// The id returned is never 0.
unsigned AddRepeatingTimer(unsigned periodMs, std::function<void()> tick);
// False when no such timer is running.
bool RemoveTimer(unsigned id);

// Runs the default context until `done` holds or `timeoutMs` passed; true when it holds.
// For callers that wait for the loop's work without owning a MainLoop (tests, shutdown).
bool IterateMainLoopUntil(const std::function<bool()>& done, unsigned timeoutMs);

}  // namespace vesker::platform
