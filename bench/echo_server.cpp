// bench-echo-server PATH: the socket peer. A raw SOCK_SEQPACKET server on the Unix socket PATH,
// one thread per connection, answering each message with the same fixed 20-byte text (the
// length of the updater's "not record command!" with its terminating zero). Prints
// "listening PATH" once it accepts connections; runs until it is killed.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr char kReply[] = "echo server answers";  // 19 characters and the zero: 20 bytes
static_assert(sizeof(kReply) == 20);
constexpr std::size_t kLargestMessage = 4096;

void Serve(int connection) {
    std::array<char, kLargestMessage> message{};
    for (;;) {
        const ssize_t received = recv(connection, message.data(), message.size(), 0);
        if (received <= 0) break;
        if (send(connection, kReply, sizeof(kReply), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(kReply))) break;
    }
    close(connection);
}

int Listen(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listener < 0) return -1;
    unlink(path.c_str());
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-echo-server PATH\n");
        return 2;
    }
    const int listener = Listen(argv[1]);
    if (listener < 0) {
        std::fprintf(stderr, "bench-echo-server: cannot listen on %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::printf("listening %s\n", argv[1]);
    std::fflush(stdout);
    for (;;) {
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "bench-echo-server: accept failed: %s\n", std::strerror(errno));
            return 1;
        }
        std::thread(Serve, connection).detach();
    }
}
