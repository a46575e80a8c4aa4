/*
 * ConnectionCounter binds a loopback socket to a port the kernel picks, reads that port back, and
 * then runs an accept loop on its own thread. The loop counts each connection and closes it. The
 * destructor raises the stop flag, and the loop sees it within one 50 ms poll.
 */
#include "integration/connection_counter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vesker::test {

// sin_port stays 0 from the zero initialisation, so bind takes any free port and getsockname
// reports which one.
ConnectionCounter::ConnectionCounter() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // When the constructor throws, the destructor never runs, so the socket has to be closed
        // here.
        if (listener_ >= 0) close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, so every field it reads is already set.
    thread_ = std::thread([this] { Serve(); });
}

ConnectionCounter::~ConnectionCounter() {
    stopping_ = true;
    thread_.join();
    close(listener_);
}

void ConnectionCounter::Serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms timeout makes the loop check stopping_ again even when nobody connects.
        if (poll(&waiting, 1, 50) <= 0) continue;
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        ++connections_;
        close(connection);
    }
}

}  // namespace vesker::test
