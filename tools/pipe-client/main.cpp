// vesker-pipe 'TEXT': sends TEXT as one message to the running updater's socket and prints
// the reply. Exit status 0 with a reply, 1 when no updater answers, 2 on wrong usage.

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pipe/pipe_name.h"
#include "platform/message_socket.h"

namespace {

constexpr int kNoReply = 1;
constexpr int kUsage = 2;

int Fail(const std::string& message) {
    std::fprintf(stderr, "vesker-pipe: %s\n", message.c_str());
    return kNoReply;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vesker-pipe 'TEXT'\n  sends TEXT (e.g. '{\"UPDATE\":\"Manual\"}') to the running "
                             "updater and prints its reply\n");
        return kUsage;
    }
    const std::string path = vesker::platform::FindMessageSocket(vesker::kPipeName);
    vesker::platform::MessageConnection connection = vesker::platform::ConnectMessageSocket(path);
    if (!connection.IsOpen()) return Fail("no updater is listening on " + path + " (" + std::strerror(errno) + ")");

    const std::string text = argv[1];
    if (connection.Send(text.data(), text.size()) != static_cast<std::ptrdiff_t>(text.size()))
        return Fail(std::string("cannot send the message (") + std::strerror(errno) + ")");
    std::array<char, vesker::kPipeBufferSize + 1> reply{};
    if (connection.Receive(reply.data(), vesker::kPipeBufferSize) <= 0)
        return Fail("the updater closed the connection without a reply");
    std::printf("%s\n", reply.data());
    return 0;
}
