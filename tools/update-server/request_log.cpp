/*
 * Writes one line per request on standard error, with the value of each token query parameter
 * masked so that the value never reaches the log.
 */
#include "request_log.h"

#include <httplib.h>

#include <cstdio>
#include <mutex>

namespace vesker {

namespace {

constexpr std::string_view kTokenParameter = "token=";

}  // namespace

std::string LoggedTarget(const std::string& target) {
    std::string logged = target;
    // Each pass looks at the parameter after a ? or &. /admin/?a=1&token=abc&b=2 becomes
    // /admin/?a=1&token=***&b=2, while mytoken=abc is left alone because the name must start right
    // after the separator.
    std::size_t at = logged.find('?');
    while (at != std::string::npos) {
        const std::size_t name = at + 1;
        const std::size_t end = logged.find('&', name);
        if (logged.compare(name, kTokenParameter.size(), kTokenParameter) == 0) {
            const std::size_t value = name + kTokenParameter.size();
            logged.replace(value, (end == std::string::npos ? logged.size() : end) - value, "***");
        }
        at = logged.find('&', name);
    }
    return logged;
}

void LogRequest(const httplib::Request& request, const httplib::Response& response) {
    static std::mutex mutex;
    const std::string target = LoggedTarget(request.target);
    // The target is masked before the lock is taken; the lock keeps lines from concurrent requests
    // whole.
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), target.c_str(), response.status);
}

}  // namespace vesker
