#pragma once

#include <string>

#include "pipe/recording_command_target.h"

namespace vesker::test {

// The process's one socket server, started on first use with XDG_RUNTIME_DIR pointing at a
// runtime folder of its own (for the rest of the process) and RunningPipeServerTarget() as
// its target. Returns the socket's path once the server answers there.
const std::string& RunningPipeServer();

// The target of the running server; it sends no statistics anywhere.
RecordingCommandTarget& RunningPipeServerTarget();

// The runtime folder the running server uses.
std::string RunningPipeServerFolder();

}  // namespace vesker::test
