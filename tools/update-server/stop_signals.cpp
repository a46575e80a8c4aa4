/*
 * Runs the server on its own thread while the calling thread runs a private GLib main loop that
 * watches SIGINT and SIGTERM. The loop ends either from a signal source, which sets signalled, or
 * from an idle source that the server thread attaches once serve returns. The sources are attached
 * in the constructor, so signals are caught from then on.
 */
#include "stop_signals.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <thread>

namespace vesker {

struct StopSignals::Loop {
    std::unique_ptr<GMainContext, decltype(&g_main_context_unref)> context{g_main_context_new(),
                                                                           &g_main_context_unref};
    std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> mainLoop{g_main_loop_new(context.get(), FALSE),
                                                                      &g_main_loop_unref};
    bool signalled = false;
};

namespace {

gboolean QuitLoop(gpointer data) {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
}

// Calls `callback` with `data` on the loop's thread once the loop runs; safe from any thread.
void AttachSource(GSource* source, GMainContext* context, GSourceFunc callback, gpointer data) {
    g_source_set_callback(source, callback, data, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
}

}  // namespace

StopSignals::StopSignals() : loop_(std::make_unique<Loop>()) {
    const GSourceFunc quitOnSignal = [](gpointer data) -> gboolean {
        auto* loop = static_cast<Loop*>(data);
        loop->signalled = true;
        g_main_loop_quit(loop->mainLoop.get());
        // The source stays attached, so later signals are still caught by it.
        return G_SOURCE_CONTINUE;
    };
    for (int signalNumber : {SIGINT, SIGTERM})
        AttachSource(g_unix_signal_source_new(signalNumber), loop_->context.get(), quitOnSignal, loop_.get());
}

StopSignals::~StopSignals() = default;

bool StopSignals::RunUntilSignal(const std::function<void()>& serve, const std::function<void()>& stop) {
    GMainContext* context = loop_->context.get();
    GMainLoop* mainLoop = loop_->mainLoop.get();
    std::thread server([&serve, context, mainLoop] {
        serve();
        AttachSource(g_idle_source_new(), context, &QuitLoop, mainLoop);
    });
    g_main_loop_run(mainLoop);
    // Calls stop only on a signal; when serve returned by itself, joining the thread is enough.
    if (loop_->signalled) stop();
    server.join();
    return loop_->signalled;
}

}  // namespace vesker
