#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "net/local_http_server.h"

namespace vesker::test {

struct ReceivedPost {
    std::string path;  // without the query
    std::string body;
};

// An HTTP server on 127.0.0.1 that answers every POST with `{"code":0}` and keeps what came.
class RecordingService {
public:
    RecordingService()
        : server_([this](httplib::Server& server) {
              server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
                  Record(request.path, request.body);
                  response.set_content("{\"code\":0}", "application/json");
              });
          }) {}

    std::string Url(const std::string& path) const { return server_.Url(path); }
    // "127.0.0.1:PORT", as the statistics host variables take it.
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(server_.Port()); }

    // Waits until `count` posts have come; false after the time-out.
    bool WaitForPosts(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return posts_.size() >= count; });
    }

    std::vector<ReceivedPost> Posts() {
        std::lock_guard lock(mutex_);
        return posts_;
    }

    std::vector<std::string> BodiesTo(const std::string& path) {
        std::vector<std::string> bodies;
        for (const ReceivedPost& post : Posts())
            if (post.path == path) bodies.push_back(post.body);
        return bodies;
    }

private:
    void Record(const std::string& path, const std::string& body) {
        std::lock_guard lock(mutex_);
        posts_.push_back({path, body});
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ReceivedPost> posts_;
    LocalHttpServer server_;  // last: it stops before what its handler uses goes
};

}  // namespace vesker::test
