/*
 * Starts one pipe server per test process, on first use, and keeps it for the rest of the process.
 * A function-local static holds its state.
 */
#include "pipe/running_pipe_server.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "pipe/pipe_name.h"
#include "pipe/pipe_server.h"
#include "pipe/seqpacket_client.h"
#include "support/scratch_folder.h"

namespace vesker::test {

namespace {

struct ServerState {
    ScratchFolder runtimeFolder;
    // Declared after runtimeFolder, because member order makes the folder exist before this path
    // is built from it.
    std::string socketPath = runtimeFolder / std::string(kPipeName);
    std::shared_ptr<RecordingCommandTarget> target = std::make_shared<RecordingCommandTarget>(JsonPoster());

    ServerState() {
        // Set before StartPipeServer, so the server, and any tool started later, use the scratch
        // folder.
        setenv("XDG_RUNTIME_DIR", runtimeFolder.Path().c_str(), 1);
        StartPipeServer(target);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls with a fresh client every 10 ms and gives up with an exception after 10 s.
        while (!SeqpacketClient(socketPath).IsConnected()) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the socket server did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

ServerState& State() {
    // C++ initialises this once, even across threads. If the constructor throws, the next call
    // tries again.
    static ServerState state;
    return state;
}

}  // namespace

const std::string& RunningPipeServer() { return State().socketPath; }

std::string RunningPipeServerFolder() { return State().runtimeFolder.Path().string(); }

RecordingCommandTarget& RunningPipeServerTarget() { return *State().target; }

}  // namespace vesker::test
