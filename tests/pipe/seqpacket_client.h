#pragma once

#include <chrono>
#include <string>

namespace vesker::test {

// What came back on a client's connection.
struct ServerAnswer {
    enum Kind { kMessage, kClosed, kNothingYet } kind = kNothingYet;
    std::string bytes;  // the whole message, terminating zero included
};

// A client of a local SOCK_SEQPACKET socket written straight on the system calls, so the
// server is checked by code of its own. Closes its end when it goes.
class SeqpacketClient {
public:
    explicit SeqpacketClient(const std::string& path);
    ~SeqpacketClient();
    SeqpacketClient(const SeqpacketClient&) = delete;
    SeqpacketClient& operator=(const SeqpacketClient&) = delete;

    bool IsConnected() const { return descriptor_ >= 0; }
    // Sends the bytes as one message; false when that failed.
    bool Send(const std::string& bytes);
    // The next message or the end of the connection, waiting up to `timeout`.
    ServerAnswer Receive(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    int descriptor_ = -1;
};

// Sends one message on a fresh connection and returns the answer.
ServerAnswer AskOnce(const std::string& path, const std::string& message);

// Zero-terminated reply texts as they travel.
std::string WithZero(const std::string& text);

}  // namespace vesker::test
