/*
 * Runs everything on GLib's default main context. MainLoop owns a GMainLoop. Posted tasks and
 * timers become GLib sources that hold a heap-allocated std::function, which the source's destroy
 * notify deletes. OwnedTaskPoster keeps a shared flag that its TaskPosterRef copies watch through
 * weak pointers. IterateMainLoopUntil pumps the same context by hand without any GMainLoop.
 */
#include "platform/main_loop.h"

#include <glib.h>

#include <chrono>
#include <memory>

namespace vesker::platform {

struct MainLoop::State {
    // No context is passed, so the loop runs the default context, where g_idle_add_full and
    // g_timeout_add_full put their sources.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    bool quitEarly = false;
};

MainLoop::MainLoop() : state_(new State) {}

MainLoop::~MainLoop() {
    g_main_loop_unref(state_->loop);
    delete state_;
}

void MainLoop::Run() {
    if (state_->quitEarly) return;
    g_main_loop_run(state_->loop);
}

void MainLoop::Quit() {
    // A Quit before Run leaves no running loop to stop, so the flag records it and the later Run
    // returns at once.
    state_->quitEarly = !g_main_loop_is_running(state_->loop);
    g_main_loop_quit(state_->loop);
}

namespace {

using Task = std::function<void()>;

gboolean RunTaskOnce(gpointer data) {
    (*static_cast<Task*>(data))();
    // Removing the source after one call makes GLib run DeleteTask on the task.
    return G_SOURCE_REMOVE;
}

gboolean RunTick(gpointer data) {
    (*static_cast<Task*>(data))();
    return G_SOURCE_CONTINUE;
}

void DeleteTask(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

void PostToMainLoop(std::function<void()> task) {
    // g_idle_add is safe from any thread and keeps the order of equal-priority sources.
    g_idle_add_full(G_PRIORITY_DEFAULT, RunTaskOnce, new Task(std::move(task)), DeleteTask);
}

void OwnedTaskPoster::Post(std::function<void()> task) { Ref().Post(std::move(task)); }

TaskPosterRef OwnedTaskPoster::Ref() const { return TaskPosterRef(alive_); }

void TaskPosterRef::Post(std::function<void()> task) const {
    // Expiry is checked twice: here to skip posting for a gone poster, and inside the task, since
    // the poster may go while the task waits.
    if (alive_.expired()) return;
    PostToMainLoop([alive = alive_, task = std::move(task)] {
        if (alive.lock()) task();
    });
}

unsigned AddRepeatingTimer(unsigned periodMs, std::function<void()> tick) {
    return g_timeout_add_full(G_PRIORITY_DEFAULT, periodMs, RunTick, new Task(std::move(tick)), DeleteTask);
}

bool RemoveTimer(unsigned id) {
    // GLib never hands out source id 0, so 0 stands for no timer and is rejected without a lookup.
    if (id == 0) return false;
    GSource* source = g_main_context_find_source_by_id(nullptr, id);
    // A timer whose source has already ended is reported as not running instead of being destroyed
    // again.
    if (source == nullptr || g_source_is_destroyed(source)) return false;
    g_source_destroy(source);
    return true;
}

bool IterateMainLoopUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Never block for long, so the deadline is kept even when nothing is pending.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

}  // namespace vesker::platform
