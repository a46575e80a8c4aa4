#pragma once

#include <chrono>
#include <memory>

#include "pipe/suite_command_target.h"
#include "platform/message_socket.h"

namespace vesker {

// Starts the suite's socket server on a thread of its own and returns at once. The server
// runs until the process ends and keeps `target` alive as long; the commands act on it (on
// nothing when it is null). A process has one server, so later calls do nothing.
void StartPipeServer(std::shared_ptr<SuiteCommandTarget> target);

// The server's thread: creates the listening socket (again every 3000 ms while that fails,
// e.g. while another updater serves it), then accepts clients one after another, each served
// by an InstanceThread of its own with the same `target`. Never returns, so `target` must
// outlive the process's threads.
void ListenerTD(SuiteCommandTarget* target);

// Serves one client: answers its messages one by one, in order, until it closes its end,
// sends an empty or oversized message, or a reply cannot be written.
void InstanceThread(platform::MessageConnection connection, SuiteCommandTarget* target);

// The pause before creating the socket again after a failure; tests shorten it.
void SetListenerRetryPause(std::chrono::milliseconds pause);

}  // namespace vesker
