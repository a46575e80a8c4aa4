// The package download on real links: the built updater as a real process, headless, in a
// staged suite; the reference update server on 127.0.0.1 slowed down, stopped and started
// again; the updater killed mid-transfer; the download folder on a small tmpfs.
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/setter_package.h"
#include "integration/staged_suite.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"
#include "support/small_disk.h"
#include "update/zip_builder.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::CountOf;
using test::ExitedWithZero;
using test::ScratchFolder;
using test::ServerProcess;
using test::SmallDisk;
using test::StagedSuite;

constexpr const char* kPackageName = "vesker-3.2.0.0.zip";
constexpr auto kDeadline = 60s;

// Bytes no compression shrinks, the same on every run.
std::string NoiseOf(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xff);
    }
    return bytes;
}

// Ends the copies of the updater still running from the temporary folder at the test's end.
struct CopyGuard {
    fs::path program;
    ~CopyGuard() { test::EndProcessesRunning(program); }
};

class TransferFieldTest : public testing::Test {
protected:
    // The reference server offers a package of the setter and `payloadBytes` of noise, stored.
    void Serve(std::size_t payloadBytes, const std::vector<std::string>& extraArguments = {}) {
        test::ZipItem payload = test::FileItem("install/payload.bin", NoiseOf(payloadBytes));
        payload.deflate = false;
        ASSERT_TRUE(test::WriteZip(packages_ / kPackageName, {test::SetterItem(), payload}));
        package_ = test::ReadTextFile(packages_ / kPackageName);
        StartServer(extraArguments);
    }
    void StartServer(std::vector<std::string> arguments) {
        const std::vector<std::string> base = {"--package", packages_ / kPackageName, "--version", "3.2.0.0"};
        arguments.insert(arguments.end(), base.begin(), base.end());
        if (std::find(arguments.begin(), arguments.end(), "--port") == arguments.end()) {
            arguments.insert(arguments.end(), {"--port", "0"});
        }
        server_ = std::make_unique<ServerProcess>(VESKER_UPDATE_SERVER_PATH, arguments);
    }

    // Offers in place (or, without `offerInPlace`, through a copy in the temporary folder),
    // automatic mode: the whole update runs by itself and the updater ends.
    void Stage(const std::string& httpAttributes = "RETRY_CONNECT_TIMES=\"3\"",
               const std::string& downloadPath = "./download", bool offerInPlace = true) {
        suite_ = std::make_unique<StagedSuite>(test::SuiteSettings{
            .checkUrl = "http://127.0.0.1:" + std::to_string(server_->Port()) + "/update",
            .offerInPlace = offerInPlace,
            .downloadPath = downloadPath,
            .httpAttributes = httpAttributes});
    }
    // Without an argument the background run; "show" makes it check at once in any setup.
    std::unique_ptr<ChildProcess> StartUpdater(const std::vector<std::string>& arguments = {}) {
        return std::make_unique<ChildProcess>(suite_->Updater().string(), arguments, suite_->Environment(),
                                              suite_->OutputPath());
    }
    void ExpectInstalledOnce(const std::optional<int>& status) {
        ASSERT_TRUE(status) << "the update did not end; trace:\n" << suite_->Trace();
        EXPECT_TRUE(ExitedWithZero(status)) << suite_->Trace();
        EXPECT_EQ(suite_->SetterReports().size(), 1u) << suite_->Trace();
        EXPECT_EQ(test::ReadTextFile(suite_->DownloadFolder() / "install/payload.bin").size(), payloadBytes_);
    }
    std::uintmax_t PartialSize(const fs::path& file) const {
        std::error_code error;
        const auto size = fs::file_size(file, error);
        return error ? 0 : size;
    }

    ScratchFolder packages_;
    std::string package_;
    std::size_t payloadBytes_ = 0;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<StagedSuite> suite_;
};

TEST_F(TransferFieldTest, UpdaterKilledMidDownloadResumesOnTheNextRun) {
    payloadBytes_ = 400 * 1024;
    ASSERT_NO_FATAL_FAILURE(Serve(payloadBytes_, {"--rate", "64"}));
    Stage();
    const fs::path partial = suite_->DownloadFolder() / kPackageName;
    auto first = StartUpdater();
    ASSERT_TRUE(test::WaitUntil([&] { return PartialSize(partial) > 64 * 1024; }, kDeadline)) << suite_->Trace();
    first->Stop(SIGKILL);
    const auto left = PartialSize(partial);
    ASSERT_LT(left, package_.size());

    ExpectInstalledOnce(StartUpdater()->WaitForExit(kDeadline));
    EXPECT_NE(server_->ErrorOutput().find(std::string("GET /packages/") + kPackageName + " 206"), std::string::npos)
        << "the second run resumed; server log:\n" << server_->ErrorOutput();
}

// Without MOT each run hands the offer to a copy in the temporary folder, which the next run
// replaces. The package stays with the installed updater: what a killed copy loaded is resumed
// by the next run's copy with a range request, and the setter runs from that copy.
TEST_F(TransferFieldTest, PackageOfAKilledCopyIsResumedByTheNextRunsCopy) {
    payloadBytes_ = 400 * 1024;
    ASSERT_NO_FATAL_FAILURE(Serve(payloadBytes_, {"--rate", "64"}));
    Stage("RETRY_CONNECT_TIMES=\"3\"", "./download", false);
    const fs::path copy = suite_->TempCopyFolder();
    CopyGuard guard{copy / "vesker-updater"};
    const fs::path partial = suite_->DownloadFolder() / kPackageName;

    ASSERT_TRUE(ExitedWithZero(StartUpdater({"show"})->WaitForExit(kDeadline))) << suite_->Trace();
    ASSERT_TRUE(test::WaitUntil([&] { return PartialSize(partial) > 64 * 1024; }, kDeadline)) << suite_->Trace();
    for (const pid_t pid : test::ProcessesRunning(guard.program)) kill(pid, SIGKILL);
    ASSERT_TRUE(test::WaitUntil([&] { return test::ProcessesRunning(guard.program).empty(); }, 10s));
    const auto left = PartialSize(partial);
    ASSERT_LT(left, package_.size());

    ASSERT_TRUE(ExitedWithZero(StartUpdater({"show"})->WaitForExit(kDeadline))) << suite_->Trace();
    ASSERT_TRUE(test::WaitUntil([&] { return !suite_->SetterReports().empty(); }, kDeadline)) << suite_->Trace();
    EXPECT_TRUE(test::WaitUntil([&] { return test::ProcessesRunning(guard.program).empty(); }, kDeadline))
        << "the copy ends after its update";
    EXPECT_NE(suite_->Trace().find("#Dudu#resuming the package after"), std::string::npos) << suite_->Trace();
    EXPECT_NE(server_->ErrorOutput().find(std::string("GET /packages/") + kPackageName + " 206"), std::string::npos)
        << "the second copy resumed; server log:\n" << server_->ErrorOutput();
    EXPECT_TRUE(test::ReadTextFile(partial) == package_) << "the package on disk is not the one served";
    EXPECT_EQ(suite_->SetterReports(),
              std::vector<std::string>{test::SetterReportLine("-diffupdate", copy / "download/install")});
    EXPECT_EQ(test::ReadTextFile(copy / "download/install/payload.bin").size(), payloadBytes_);
    EXPECT_FALSE(fs::exists(copy / "download" / kPackageName)) << "no second package in the temporary folder";
}

// A package left by another offer (the installed profile records another digest for it) is
// thrown away at the hand-over: the copy loads the offer's package whole.
TEST_F(TransferFieldTest, PackageOfAnotherOfferIsNotResumedByTheCopy) {
    payloadBytes_ = 64 * 1024;
    ASSERT_NO_FATAL_FAILURE(Serve(payloadBytes_));
    Stage("RETRY_CONNECT_TIMES=\"3\"", "./download", false);
    const fs::path copy = suite_->TempCopyFolder();
    CopyGuard guard{copy / "vesker-updater"};
    fs::create_directories(suite_->DownloadFolder());
    test::WriteTextFile(suite_->DownloadFolder() / kPackageName, package_.substr(0, package_.size() / 2) + "other");
    suite_->WriteLocalProfile(
        "<rootconfig><autoset>0</autoset><md5>0123456789abcdef0123456789abcdef</md5></rootconfig>");

    ASSERT_TRUE(ExitedWithZero(StartUpdater({"show"})->WaitForExit(kDeadline))) << suite_->Trace();
    ASSERT_TRUE(test::WaitUntil([&] { return !suite_->SetterReports().empty(); }, kDeadline)) << suite_->Trace();
    EXPECT_EQ(CountOf(server_->ErrorOutput(), std::string("GET /packages/") + kPackageName + " 200"), 1u)
        << server_->ErrorOutput();
    EXPECT_EQ(server_->ErrorOutput().find(" 206"), std::string::npos) << server_->ErrorOutput();
    EXPECT_TRUE(test::ReadTextFile(suite_->DownloadFolder() / kPackageName) == package_)
        << "the package on disk is not the one served";
}

TEST_F(TransferFieldTest, DownloadResumesWhenTheServerStopsAndComesBack) {
    payloadBytes_ = 400 * 1024;
    ASSERT_NO_FATAL_FAILURE(Serve(payloadBytes_, {"--rate", "64"}));
    Stage("CONNECT_TIMEOUT=\"30\" RETRY_CONNECT_TIMES=\"30\"");
    const fs::path partial = suite_->DownloadFolder() / kPackageName;
    auto updater = StartUpdater();
    ASSERT_TRUE(test::WaitUntil([&] { return PartialSize(partial) > 64 * 1024; }, kDeadline)) << suite_->Trace();
    const int port = server_->Port();
    server_->Stop(SIGKILL);
    std::this_thread::sleep_for(1500ms);
    ASSERT_NO_FATAL_FAILURE(StartServer({"--port", std::to_string(port), "--rate", "256"}));

    ExpectInstalledOnce(updater->WaitForExit(kDeadline));
    EXPECT_NE(server_->ErrorOutput().find(std::string("GET /packages/") + kPackageName + " 206"), std::string::npos)
        << "the transfer went on where it stopped; server log:\n" << server_->ErrorOutput();
}

// The package is whole on disk (the last run broke off during the unpack or install): it is
// installed, not failed as a download that the server refuses to continue.
TEST_F(TransferFieldTest, CompletePackageLeftBehindIsInstalled) {
    payloadBytes_ = 64 * 1024;
    ASSERT_NO_FATAL_FAILURE(Serve(payloadBytes_));
    Stage();
    fs::create_directories(suite_->DownloadFolder());
    test::WriteTextFile(suite_->DownloadFolder() / kPackageName, package_);

    ExpectInstalledOnce(StartUpdater()->WaitForExit(kDeadline));
    EXPECT_EQ(CountOf(server_->ErrorOutput(), std::string("GET /packages/") + kPackageName + " 200"), 0u)
        << "nothing was loaded again; server log:\n" << server_->ErrorOutput();
}

// A slow link takes several times CONNECT_TIMEOUT and still completes.
TEST_F(TransferFieldTest, SlowTransferOutlastsTheConnectTimeout) {
    payloadBytes_ = 300 * 1024;
    ASSERT_NO_FATAL_FAILURE(Serve(payloadBytes_, {"--rate", "48"}));  // about 6 s
    Stage("CONNECT_TIMEOUT=\"2\" RETRY_CONNECT_TIMES=\"2\"");

    ExpectInstalledOnce(StartUpdater()->WaitForExit(kDeadline));
}

// The download folder on its own small file system: a package that fits is installed even
// when less than its whole size stays free on the way; one that does not fit ends on "nodisk".
TEST_F(TransferFieldTest, DownloadFolderOnASmallDisk) {
    struct DiskCase {
        const char* name;
        int megabytes;
        bool fits;
    };
    const DiskCase cases[] = {{"room for the package and a little more", 6, true}, {"too small", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        payloadBytes_ = 4 * 1024 * 1024;
        ASSERT_NO_FATAL_FAILURE(Serve(payloadBytes_));
        ScratchFolder place;
        SmallDisk disk(place.Path() / "small", c.megabytes);
        if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error;
        Stage("RETRY_CONNECT_TIMES=\"3\"", disk.path.string());

        auto updater = StartUpdater();
        if (c.fits) {
            ExpectInstalledOnce(updater->WaitForExit(kDeadline));
        } else {
            EXPECT_TRUE(test::WaitUntil(
                [&] { return suite_->Trace().find("showInfo('error','nodisk')") != std::string::npos; }, kDeadline))
                << suite_->Trace();
            EXPECT_TRUE(suite_->SetterReports().empty());
        }
        updater.reset();
        suite_.reset();
    }
}

}  // namespace
}  // namespace vesker
