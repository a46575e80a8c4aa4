/*
 * Helpers for tests that serve one package through the reference update server. They stage a suite
 * aimed at that server and run the built updater in it. The typical order is ServeFile or
 * ServeZip, then Stage, then StartUpdater; TraceHas and WaitForTrace read the suite's trace. The
 * destructor stops any updater that is still running.
 */
#include "integration/one_package_server.h"

#include <csignal>

namespace vesker::test {

OnePackageServerTest::~OnePackageServerTest() {
    // The destructor body runs before any member is destroyed, so the updater is stopped while the
    // suite and the server still exist.
    StopUpdater();
}

void OnePackageServerTest::ServeFile(const std::filesystem::path& package, const std::vector<std::string>& extraArguments,
                                     const std::string& version) {
    // Extra arguments are appended after the fixed ones.
    std::vector<std::string> arguments = {"--port", "0", "--package", package, "--version", version};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    server_ = std::make_unique<ServerProcess>(VESKER_UPDATE_SERVER_PATH, arguments);
}

void OnePackageServerTest::ServeZip(const std::vector<ZipItem>& items, const std::vector<std::string>& extraArguments) {
    // If the assertion fails, this void function returns early and no server is started.
    ASSERT_TRUE(WriteZip(PackagePath(), items));
    ServeFile(PackagePath(), extraArguments);
}

void OnePackageServerTest::Stage(SuiteSettings settings) {
    // An empty checkUrl is replaced with CheckUrl().
    if (settings.checkUrl.empty()) settings.checkUrl = CheckUrl();
    suite_ = std::make_unique<StagedSuite>(settings);
}

void OnePackageServerTest::StartUpdater(const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& environment) {
    updater_ = std::make_unique<ChildProcess>(suite_->Updater().string(), arguments, suite_->Environment(environment),
                                              suite_->OutputPath());
}

void OnePackageServerTest::StopUpdater() {
    // Stop sends SIGTERM and waits a few seconds; if the process still runs, the ChildProcess
    // destructor called by reset escalates to SIGKILL.
    if (updater_) updater_->Stop(SIGTERM);
    updater_.reset();
}

bool OnePackageServerTest::TraceHas(const std::string& line) const {
    return suite_->Trace().find(line) != std::string::npos;
}

bool OnePackageServerTest::WaitForTrace(const std::string& line, std::chrono::milliseconds deadline) const {
    return WaitUntil([&] { return TraceHas(line); }, deadline);
}

}  // namespace vesker::test
