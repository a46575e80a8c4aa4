#pragma once

#include <chrono>

#include "platform/message_socket.h"

namespace vesker {

// Starts the suite's socket server on a thread of its own and returns at once. The server
// runs until the process ends; a process has one, so later calls do nothing.
void StartPipeServer();

// The server's thread: creates the listening socket (again every 3000 ms while that fails,
// e.g. while another updater serves it), then accepts clients one after another, each served
// by an InstanceThread of its own. Never returns; the argument is not used.
void ListenerTD(void* unused);

// Serves one client: answers its messages one by one, in order, until it closes its end,
// sends an empty or oversized message, or a reply cannot be written.
void InstanceThread(platform::MessageConnection connection);

// The pause before creating the socket again after a failure; tests shorten it.
void SetListenerRetryPause(std::chrono::milliseconds pause);

}  // namespace vesker
