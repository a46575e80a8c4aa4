#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vesker {

class HttpClient;

// Ordered (name, value) pairs; duplicates allowed.
using KeyValueList = std::vector<std::pair<std::string, std::string>>;

// One JSON post, owned by the thread that sends it. URL and body are held whole, whatever
// their length.
struct PostJob {
    std::string url;
    KeyValueList headers;
    std::string body;
    std::shared_ptr<HttpClient> client;  // receives the answer as kJsonPostDone
};

}  // namespace vesker
