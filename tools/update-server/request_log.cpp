#include "request_log.h"

#include <httplib.h>

#include <cstdio>
#include <mutex>

namespace vesker {

void LogRequest(const httplib::Request& request, const httplib::Response& response) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.target.c_str(), response.status);
}

}  // namespace vesker
