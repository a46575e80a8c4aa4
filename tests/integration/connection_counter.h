#pragma once

#include <atomic>
#include <thread>

namespace vesker::test {

// A TCP listener on 127.0.0.1 and a free port that accepts every connection, closes it at once
// and counts it, on its own thread until the object goes out of scope. It stands for a local
// service (a key-value store, a mail server) that a transfer must never reach.
class ConnectionCounter {
public:
    ConnectionCounter();
    ~ConnectionCounter();
    ConnectionCounter(const ConnectionCounter&) = delete;
    ConnectionCounter& operator=(const ConnectionCounter&) = delete;

    int Port() const { return port_; }
    int Connections() const { return connections_; }

private:
    void Serve();

    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vesker::test
