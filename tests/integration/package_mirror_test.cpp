// The update service pointing its offers at a static server that holds the catalogue's packages:
// a real nginx, started on a free port with a configuration of the test's own, slowed down, with a
// download broken off and resumed through it by the real updater.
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
#include "support/free_port.h"
#include "support/nginx_server.h"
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

// Longer than the fixture's 30 s, because a throttled package download is waited for twice.
constexpr auto kDeadline = 60s;

// nginx serving `root` on `port` of 127.0.0.1 at about `kilobytesPerSecond`.
std::string StaticSite(int port, const std::string& root, int kilobytesPerSecond) {
    return "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + root + ";\n    limit_rate " +
           std::to_string(kilobytesPerSecond) + "k;\n  }\n";
}

TEST(PackageMirror, AnUpdateFromTheCatalogueResumesThroughAStaticServer) {
    if (!test::NginxServer::Installed()) GTEST_SKIP() << "nginx is not installed (scripts/install-deps.sh installs it)";
    test::ScratchFolder scratch;
    test::ZipItem payload = test::FileItem("install/payload.bin", std::string(600 * 1024, '\0'));
    // Gives each byte a value that varies with its index instead of leaving it zero; with deflate
    // off the zip stores the bytes as they are, so the package stays near 600 KiB, about 9 s at 64
    // KB/s.
    for (std::size_t i = 0; i < payload.content.size(); ++i) payload.content[i] = static_cast<char>((i * 2654435761u) >> 13);
    payload.deflate = false;
    test::PublishedCatalogue published;
    ASSERT_NO_FATAL_FAILURE(test::PublishCatalogue(scratch, {test::SetterItem(), payload}, "100", published));
    const std::string& catalogue = published.folder;
    const int port = test::FreePort();
    test::NginxServer mirror(scratch / "nginx", StaticSite(port, catalogue, 64));
    // nginx's root is the catalogue folder, so this address maps to its packages subfolder.
    const std::string packagesUrl = "http://127.0.0.1:" + std::to_string(port) + "/packages";
    // Port 0 leaves the choice of port to the service; BaseUrl gives the one it took.
    test::ServerProcess service(VESKER_UPDATE_SERVER_PATH, {"--port", "0", "--releases", catalogue, "--package-url", packagesUrl});
    test::StagedSuite suite({.checkUrl = service.BaseUrl() + "/update", .publicKey = published.publicKey});
    // Where the updater keeps the package while it downloads; its size shows the progress of the
    // first run.
    const fs::path partial = suite.DownloadFolder() / "vesker-3.2.0.0.zip";
    auto run = [&suite] {
        return std::make_unique<ChildProcess>(suite.Updater().string(), std::vector<std::string>{}, suite.Environment(),
                                              suite.OutputPath());
    };

    auto first = run();
    ASSERT_TRUE(test::WaitUntil([&] {
        std::error_code ignored;
        // On error file_size returns the largest uintmax_t, which would pass the size test, so the
        // error code is checked too.
        return fs::file_size(partial, ignored) > 100 * 1024 && !ignored;
    }, kDeadline)) << suite.Trace();
    // SIGKILL ends the first run mid-download and leaves the partial file behind for the second
    // run to resume.
    first->Stop(SIGKILL);
    auto second = run();
    ASSERT_TRUE(test::ExitedWithZero(second->WaitForExit(kDeadline))) << suite.Trace();
    EXPECT_EQ(suite.SetterReports().size(), 1u) << suite.Trace();
    EXPECT_NE(suite.Trace().find("#Dudu#package matches its statement"), std::string::npos) << suite.Trace();
    const std::string log = mirror.AccessLog();
    // Status 206 is a partial-content answer to a range request, so the second run continued the
    // download rather than starting over.
    EXPECT_NE(log.find("GET /packages/3.2.0.0/vesker-3.2.0.0.zip HTTP/1.1\" 206"), std::string::npos)
        << "the second run resumed from the static server:\n" << log;
    // The package went only through nginx: the service's output shows no request for it.
    EXPECT_EQ(service.ErrorOutput().find("GET /packages"), std::string::npos) << "the service served no package";
}

}  // namespace
}  // namespace vesker
