// The update service pointing its offers at a static server that holds the catalogue's packages:
// a real nginx, started on a free port with a configuration of the test's own, slowed down, with a
// download broken off and resumed through it by the real updater.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "integration/published_catalogue.h"
#include "integration/setter_package.h"
#include "integration/staged_suite.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"
#include "update/zip_builder.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::ReadTextFile;
using test::WriteTextFile;

constexpr auto kDeadline = 60s;
constexpr const char* kNginx = "/usr/sbin/nginx";

// A port nothing listens on now.
int FreePort() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    close(listener);
    return ntohs(address.sin_port);
}

// nginx in the foreground, serving `root` on 127.0.0.1 at about `kilobytesPerSecond`.
class StaticServer {
public:
    StaticServer(const fs::path& folder, const std::string& root, int kilobytesPerSecond) : port_(FreePort()) {
        fs::create_directories(folder);
        accessLog_ = folder / "access.log";
        // Run by root, the workers would otherwise drop to a user that cannot read the test's folder.
        const std::string user = getuid() == 0 ? "user root;\n" : "";
        const std::string configuration =
            user + "daemon off;\nworker_processes 1;\npid " + (folder / "nginx.pid").string() + ";\nerror_log " +
            (folder / "error.log").string() + ";\nevents { worker_connections 64; }\nhttp {\n  access_log " +
            accessLog_.string() + ";\n  client_body_temp_path " + (folder / "body").string() +
            ";\n  server {\n    listen 127.0.0.1:" + std::to_string(port_) + ";\n    root " + root +
            ";\n    limit_rate " + std::to_string(kilobytesPerSecond) + "k;\n  }\n}\n";
        WriteTextFile(folder / "nginx.conf", configuration);
        nginx_ = std::make_unique<ChildProcess>(kNginx, std::vector<std::string>{"-c", folder / "nginx.conf", "-p", folder},
                                                test::EnvironmentWith({}, {}), folder / "output.txt");
        const bool up = test::WaitUntil([this] { return fs::exists(accessLog_); }, 10s);
        if (!up) throw std::runtime_error("nginx did not start: " + ReadTextFile(folder / "output.txt"));
    }
    ~StaticServer() {
        if (nginx_) nginx_->Stop(SIGQUIT);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string AccessLog() const { return ReadTextFile(accessLog_); }

private:
    int port_;
    fs::path accessLog_;
    std::unique_ptr<ChildProcess> nginx_;
};

TEST(PackageMirror, AnUpdateFromTheCatalogueResumesThroughAStaticServer) {
    if (!fs::exists(kNginx)) GTEST_SKIP() << "nginx is not installed (scripts/install-deps.sh installs it)";
    test::ScratchFolder scratch;
    test::ZipItem payload = test::FileItem("install/payload.bin", std::string(600 * 1024, '\0'));
    for (std::size_t i = 0; i < payload.content.size(); ++i) payload.content[i] = static_cast<char>((i * 2654435761u) >> 13);
    payload.deflate = false;
    test::PublishedCatalogue published;
    ASSERT_NO_FATAL_FAILURE(test::PublishCatalogue(scratch, {test::SetterItem(), payload}, "100", published));
    const std::string& catalogue = published.folder;
    StaticServer mirror(scratch / "nginx", catalogue, 64);
    test::ServerProcess service(VESKER_UPDATE_SERVER_PATH,
                                {"--port", "0", "--releases", catalogue, "--package-url", mirror.Url("/packages")});
    test::StagedSuite suite({.checkUrl = service.BaseUrl() + "/update", .publicKey = published.publicKey});
    const fs::path partial = suite.DownloadFolder() / "vesker-3.2.0.0.zip";
    auto run = [&suite] {
        return std::make_unique<ChildProcess>(suite.Updater().string(), std::vector<std::string>{}, suite.Environment(),
                                              suite.OutputPath());
    };

    auto first = run();
    ASSERT_TRUE(test::WaitUntil([&] {
        std::error_code ignored;
        return fs::file_size(partial, ignored) > 100 * 1024 && !ignored;
    }, kDeadline)) << suite.Trace();
    first->Stop(SIGKILL);
    auto second = run();
    ASSERT_TRUE(test::ExitedWithZero(second->WaitForExit(kDeadline))) << suite.Trace();
    EXPECT_EQ(suite.SetterReports().size(), 1u) << suite.Trace();
    EXPECT_NE(suite.Trace().find("#Dudu#package matches its statement"), std::string::npos) << suite.Trace();
    const std::string log = mirror.AccessLog();
    EXPECT_NE(log.find("GET /packages/3.2.0.0/vesker-3.2.0.0.zip HTTP/1.1\" 206"), std::string::npos)
        << "the second run resumed from the static server:\n" << log;
    EXPECT_EQ(service.ErrorOutput().find("GET /packages"), std::string::npos) << "the service served no package";
}

}  // namespace
}  // namespace vesker
