#include "net/raw_http_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace vesker::test {

namespace {

// Reads one request: the head up to the blank line, then Content-Length bytes of body.
std::string ReadRequest(int connection) {
    std::string request;
    char buffer[4096];
    std::size_t bodyStart = std::string::npos;
    std::size_t length = 0;
    while (bodyStart == std::string::npos || request.size() < bodyStart + length) {
        ssize_t count = recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        request.append(buffer, static_cast<std::size_t>(count));
        if (bodyStart == std::string::npos && (bodyStart = request.find("\r\n\r\n")) != std::string::npos) {
            bodyStart += 4;
            std::size_t field = request.find("Content-Length:");
            if (field != std::string::npos && field < bodyStart) length = std::strtoul(request.c_str() + field + 15, nullptr, 10);
        }
    }
    return request;
}

}  // namespace

RawHttpListener::RawHttpListener(int status, std::string answer) : status_(status), answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

RawHttpListener::~RawHttpListener() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
}

std::string RawHttpListener::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string RawHttpListener::LastRequest() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return received_; });
    return lastRequest_;
}

void RawHttpListener::Serve() {
    while (true) {
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        Answer(connection);
        close(connection);
    }
}

void RawHttpListener::Answer(int connection) {
    std::string request = ReadRequest(connection);
    std::string response = "HTTP/1.1 " + std::to_string(status_) + " Status\r\nContent-Length: " +
                           std::to_string(answer_.size()) + "\r\nConnection: close\r\n\r\n" + answer_;
    send(connection, response.data(), response.size(), MSG_NOSIGNAL);
    std::lock_guard lock(mutex_);
    lastRequest_ = request;
    received_ = true;
    changed_.notify_all();
}

}  // namespace vesker::test
