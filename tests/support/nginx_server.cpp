/*
 * Writes an nginx configuration into the given folder around the caller's http block, runs nginx
 * on it as a ChildProcess, and takes the access log's appearance as the sign that it is up.
 */
#include "support/nginx_server.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <vector>

#include "support/scratch_folder.h"

namespace vesker::test {

namespace fs = std::filesystem;

bool NginxServer::Installed() { return access(kProgram, X_OK) == 0; }

NginxServer::NginxServer(const fs::path& folder, const std::string& httpBlock) : accessLog_(folder / "access.log") {
    fs::create_directories(folder);
    // Asks for root workers only when the tests themselves run as root.
    const std::string user = getuid() == 0 ? "user root;\n" : "";
    const std::string configuration = user + "daemon off;\nworker_processes 1;\npid " + (folder / "nginx.pid").string() +
                                      ";\nerror_log " + (folder / "error.log").string() +
                                      ";\nevents { worker_connections 256; }\nhttp {\n  access_log " +
                                      accessLog_.string() + ";\n  client_body_temp_path " + (folder / "body").string() +
                                      ";\n  proxy_temp_path " + (folder / "proxy").string() + ";\n" + httpBlock + "}\n";
    WriteTextFile(folder / "nginx.conf", configuration);
    // With daemon off, the spawned process stays the nginx master, so ChildProcess waits on and
    // signals the right process.
    nginx_ = std::make_unique<ChildProcess>(kProgram, std::vector<std::string>{"-c", folder / "nginx.conf", "-p", folder},
                                            EnvironmentWith({}, {}), folder / "output.txt");
    const bool up = WaitUntil([this] { return fs::exists(accessLog_); }, std::chrono::seconds(10));
    if (!up) throw std::runtime_error("nginx did not start: " + ReadTextFile(folder / "output.txt"));
}

NginxServer::~NginxServer() {
    // SIGQUIT asks nginx for a graceful shutdown, letting workers finish before the master exits.
    if (nginx_) nginx_->Stop(SIGQUIT);
}

std::string NginxServer::AccessLog() const { return ReadTextFile(accessLog_); }

}  // namespace vesker::test
