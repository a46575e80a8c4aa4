/*
 * A raw SOCK_SEQPACKET client built on socket, connect, send, poll and recv. A client that fails
 * to connect keeps descriptor -1. The destructor closes only a valid descriptor.
 */
#include "pipe/seqpacket_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace vesker::test {

SeqpacketClient::SeqpacketClient(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that needs the whole sun_path, or more, leaves the client unconnected, since the
    // terminating zero must fit.
    if (path.size() >= sizeof(address.sun_path)) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // SOCK_CLOEXEC keeps this socket out of child processes such as the pipe tool.
    descriptor_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (descriptor_ >= 0 && connect(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
}

SeqpacketClient::~SeqpacketClient() {
    if (descriptor_ >= 0) close(descriptor_);
}

bool SeqpacketClient::Send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed peer into a failed send instead of SIGPIPE. Only a
    // full send of all bytes counts as success.
    return send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

ServerAnswer SeqpacketClient::Receive(std::chrono::milliseconds timeout) {
    pollfd wanted{descriptor_, POLLIN, 0};
    // A timeout or a poll error returns the default kNothingYet.
    if (poll(&wanted, 1, static_cast<int>(timeout.count())) <= 0) return {};
    // 64 KiB per message; on a seqpacket socket a longer message is cut to this size.
    std::vector<char> buffer(64 * 1024);
    const ssize_t received = recv(descriptor_, buffer.data(), buffer.size(), 0);
    // recv gives 0 when the server closed the connection, and -1 on an error; both are reported as
    // kClosed.
    if (received <= 0) return {ServerAnswer::kClosed, {}};
    return {ServerAnswer::kMessage, std::string(buffer.data(), static_cast<std::size_t>(received))};
}

ServerAnswer AskOnce(const std::string& path, const std::string& message) {
    SeqpacketClient client(path);
    // A failed connect or send is reported like a closed connection.
    if (!client.IsConnected() || !client.Send(message)) return {ServerAnswer::kClosed, {}};
    return client.Receive();
}

// For example, "ok" becomes three bytes with a trailing NUL.
std::string WithZero(const std::string& text) { return text + std::string(1, '\0'); }

}  // namespace vesker::test
