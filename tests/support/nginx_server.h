#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.h"

namespace vesker::test {

// nginx in the foreground with a configuration of the test's own in `folder`: the contents of its
// http block (server blocks, upstreams) are the caller's; the pid file, the logs and the temporary
// folders are in `folder`, and its workers run as root when the tests do (otherwise they would
// drop to a user that cannot read the test's folders). Stopped gracefully with the object.
class NginxServer {
public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";

    // True when nginx is on the machine; a test without it is skipped.
    static bool Installed();

    // Throws std::runtime_error, with what nginx said, when it does not start.
    NginxServer(const std::filesystem::path& folder, const std::string& httpBlock);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    std::string AccessLog() const;

private:
    std::filesystem::path accessLog_;
    std::unique_ptr<ChildProcess> nginx_;
};

}  // namespace vesker::test
