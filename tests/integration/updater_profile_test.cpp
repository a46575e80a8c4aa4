// The local profile config/local.xml as the real updater meets it after a hand edit or a
// save that was cut short; the updater runs in the background in a staged suite.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/xml_doc.h"
#include "integration/staged_suite.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::ScratchFolder;
using test::ServerProcess;
using test::StagedSuite;

// The pid of a process that has ended and been reaped.
pid_t EndedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

class UpdaterProfileTest : public testing::Test {
protected:
    UpdaterProfileTest() {
        test::WriteTextFile(scratch_ / "package.zip", "not needed here");
        server_ = std::make_unique<ServerProcess>(
            VESKER_UPDATE_SERVER_PATH,
            std::vector<std::string>{"--port", "0", "--package", scratch_ / "package.zip", "--version", "3.1.0.7"});
        suite_ = std::make_unique<StagedSuite>(test::SuiteSettings{.checkUrl = server_->BaseUrl() + "/update"});
    }

    fs::path Profile() const { return suite_->UpdaterFolder() / "config/local.xml"; }

    // Runs the background updater until it has saved its profile at start.
    std::unique_ptr<ChildProcess> StartAndAwaitTheSave() {
        auto updater = std::make_unique<ChildProcess>(suite_->Updater().string(), std::vector<std::string>{},
                                                      suite_->Environment(), suite_->OutputPath());
        EXPECT_TRUE(test::WaitUntil(
            [&] { return test::ReadTextFile(Profile()).find("<softversion>") != std::string::npos; }, 20s))
            << test::ReadTextFile(Profile()) << suite_->Trace();
        return updater;
    }

    ScratchFolder scratch_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<StagedSuite> suite_;
};

// tinyxml2 alone reads the root element and stops at the stray closing tag; saved as it was
// read, the profile would no longer load and the next start would reset every setting.
TEST_F(UpdaterProfileTest, AProfileThatDoesNotParseWholeIsKeptAsideAndStartsAfresh) {
    const std::string halfRead = "<rootconfig><autoset>3</autoset><ckset>0</ckset></rootconfig>x</y>";
    suite_->WriteLocalProfile(halfRead);
    auto updater = StartAndAwaitTheSave();

    EXPECT_EQ(test::ReadTextFile(Profile().string() + ".bad"), halfRead);
    XmlDoc saved;
    ASSERT_TRUE(saved.LoadFile(Profile())) << test::ReadTextFile(Profile());
    std::string ckset;
    EXPECT_TRUE(saved.GetElementText("ckset", ckset));
    EXPECT_EQ(ckset, "1") << "nothing of the broken file is taken";
    EXPECT_EQ(saved.FindElement("autoset"), nullptr);
}

// A save cut short (the process killed between writing its temporary file and the rename)
// leaves that file; the next start removes it. One of a running process stays.
TEST_F(UpdaterProfileTest, TemporaryFilesOfAnInterruptedSaveAreRemovedAtTheNextStart) {
    const std::string profile = Profile().string();
    const std::vector<std::string> leftovers = {profile + "." + std::to_string(EndedProcess()) + ".0.tmp",
                                                profile + ".4194304.12.tmp"};
    const std::string running = profile + "." + std::to_string(getpid()) + ".0.tmp";
    for (const std::string& path : leftovers) test::WriteTextFile(path, "<rootconfig><autoset>0</auto");
    test::WriteTextFile(running, "<rootconfig>");

    auto updater = StartAndAwaitTheSave();
    for (const std::string& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(running));
    EXPECT_FALSE(fs::exists(profile + ".bad")) << "a sound profile stays where it is";
}

}  // namespace
}  // namespace vesker
