#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/staged_suite.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"
#include "update/zip_builder.h"

namespace vesker::test {

inline constexpr const char* kOfferedVersion = "3.2.0.0";  // the staged suite has 3.1.0.7
inline constexpr const char* kOfferedPackageName = "vesker-3.2.0.0.zip";

// A test of the real updater against the reference update server offering one package: the
// package's folder, the server, the staged suite and the updater run in it, each made when the
// test asks for it. At the end a running updater is stopped (SIGTERM).
class OnePackageServerTest : public testing::Test {
protected:
    // Generous: an update takes a few seconds, 2 of them the updater's wait before its check.
    static constexpr std::chrono::seconds kDeadline{30};

    ~OnePackageServerTest() override;

    // Where ServeZip writes the package: kOfferedPackageName in this test's own folder.
    std::filesystem::path PackagePath() const { return packages_.Path() / kOfferedPackageName; }
    // Starts the server offering the file at `package` as `version`, with the further options
    // `extraArguments`. Throws std::runtime_error when the server does not start.
    void ServeFile(const std::filesystem::path& package, const std::vector<std::string>& extraArguments = {},
                   const std::string& version = kOfferedVersion);
    // Writes `items` as the package at PackagePath() and serves it as ServeFile does.
    void ServeZip(const std::vector<ZipItem>& items, const std::vector<std::string>& extraArguments = {});
    // The server's check address.
    std::string CheckUrl() const { return server_->BaseUrl() + "/update"; }

    // Stages a suite with `settings`; one without a check address checks at this server.
    void Stage(SuiteSettings settings);
    // Starts the staged suite's updater with `arguments` in the suite's environment and
    // `environment` (by default: statistics sent to a closed port on 127.0.0.1).
    void StartUpdater(const std::vector<std::string>& arguments = {},
                      const std::vector<std::string>& environment = {"VESKER_DCS_HOST=127.0.0.1:9",
                                                                     "VESKER_SUITE_HOST=127.0.0.1:9"});
    void StopUpdater();

    bool TraceHas(const std::string& line) const;
    // Whether `line` appears in the updater's trace within `deadline`.
    bool WaitForTrace(const std::string& line, std::chrono::milliseconds deadline = kDeadline) const;

    ScratchFolder packages_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<StagedSuite> suite_;
    std::unique_ptr<ChildProcess> updater_;
};

}  // namespace vesker::test
