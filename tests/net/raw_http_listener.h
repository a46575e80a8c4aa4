#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vesker::test {

// A bare HTTP/1.1 listener on 127.0.0.1 that keeps each request exactly as it came over the
// wire (header order and spelling included) and answers every one with the same status
// and body. Serves on its own thread until the object goes out of scope.
class RawHttpListener {
public:
    RawHttpListener(int status, std::string answer);
    ~RawHttpListener();
    RawHttpListener(const RawHttpListener&) = delete;
    RawHttpListener& operator=(const RawHttpListener&) = delete;

    std::string Url(const std::string& path) const;
    // The last request received (head and body); waits up to ten seconds for one.
    std::string LastRequest();

private:
    void Serve();
    void Answer(int connection);

    int status_;
    std::string answer_;
    int listener_ = -1;
    int port_ = 0;
    std::string lastRequest_;
    bool received_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace vesker::test
