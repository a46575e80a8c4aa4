#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "pipe/suite_command_target.h"
#include "platform/message_socket.h"

namespace vesker {

// How the server guards itself against clients that stay without asking: a connection that
// sends nothing for `idleLimit` (or takes no reply for as long) is closed, and no more than
// `mostClients` are served at once; one beyond them is closed as soon as it is accepted.
struct PipeServerLimits {
    std::chrono::milliseconds idleLimit = std::chrono::seconds(30);
    std::size_t mostClients = 32;
};

// Starts the suite's socket server on a thread of its own and returns at once. The server
// runs until the process ends and keeps `target` alive as long; the commands act on it (on
// nothing when it is null). A process has one server, so later calls do nothing.
void StartPipeServer(std::shared_ptr<SuiteCommandTarget> target, PipeServerLimits limits = {});

// The server's thread: creates the listening socket (again every 3000 ms while that fails,
// e.g. while another updater serves it), then accepts clients one after another, each served
// by an InstanceThread of its own with the same `target`, within `limits`. A failed accept
// (no descriptor left, say) keeps the socket and the clients waiting on it; only a socket
// that fails itself is made again. Never returns, so `target` must outlive the process's threads.
void ListenerTD(SuiteCommandTarget* target, PipeServerLimits limits = {});

// Serves one client: answers its messages one by one, in order, until it closes its end,
// sends an empty or oversized message, a wait for it runs out (see MessageConnection::LimitWaits),
// or a reply cannot be written.
void InstanceThread(platform::MessageConnection connection, SuiteCommandTarget* target);

// The pause before creating the socket again after a failure; tests shorten it.
void SetListenerRetryPause(std::chrono::milliseconds pause);

}  // namespace vesker
