#pragma once

#include <string>

namespace vesker::test {

// The process's one socket server, started on first use with XDG_RUNTIME_DIR pointing at a
// runtime folder of its own (for the rest of the process). Returns the socket's path once
// the server answers there.
const std::string& RunningPipeServer();

// The runtime folder the running server uses.
std::string RunningPipeServerFolder();

}  // namespace vesker::test
