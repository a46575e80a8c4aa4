// The hand-over from the installed updater to its copy in the temporary folder, with the real
// updater processes headless in a staged suite and the reference update server on 127.0.0.1.
// The installed updater is started in the foreground (it checks after 2 s) with MOT unset, so
// every offer goes through a copy.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/one_package_server.h"
#include "integration/setter_package.h"
#include "integration/staged_suite.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "update/zip_builder.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::ExitedWithZero;

class RelaunchTest : public test::OnePackageServerTest {
protected:
    RelaunchTest() { ServeZip({test::SetterItem()}); }
    ~RelaunchTest() override { EndCopies(); }

    // "2": the copy shows the offer and waits for the user.
    void Stage(const std::string& localProfile = "<rootconfig><autoset>2</autoset></rootconfig>") {
        OnePackageServerTest::Stage({.offerInPlace = false, .localProfile = localProfile});
    }

    // Runs the installed updater in the foreground until it has handed over (or 30 s passed).
    std::optional<int> RunInstalled(const std::vector<std::string>& environment = {}) {
        StartUpdater({"show"}, environment);
        return updater_->WaitForExit(kDeadline);
    }

    fs::path CopyProgram(const fs::path& copyFolder) const { return copyFolder / "vesker-updater"; }
    std::vector<pid_t> Copies(const fs::path& copyFolder) const { return test::ProcessesRunning(CopyProgram(copyFolder)); }
    std::string InstalledProfile() const { return test::ReadTextFile(suite_->UpdaterFolder() / "config/local.xml"); }

    void EndCopies() {
        if (!suite_) return;
        for (const fs::path& folder : copyFolders_) test::EndProcessesRunning(CopyProgram(folder));
    }

    std::vector<fs::path> copyFolders_;
};

// The copy shows the offer, records it in the installed profile, and runs in the foreground
// like the run that started it.
TEST_F(RelaunchTest, CopyShowsTheOfferAndSavesIntoTheInstalledProfile) {
    Stage();
    const fs::path copy = suite_->TempCopyFolder();
    copyFolders_ = {copy};
    ASSERT_TRUE(ExitedWithZero(RunInstalled())) << suite_->Trace();

    ASSERT_TRUE(test::WaitUntil([&] { return TraceHas("#Dudu#page newver"); }, kDeadline)) << suite_->Trace();
    EXPECT_TRUE(test::WaitUntil([&] { return InstalledProfile().find("<newver>3.2.0.0</newver>") != std::string::npos; },
                                5s))
        << InstalledProfile();
    EXPECT_EQ(Copies(copy).size(), 1u);
    EXPECT_TRUE(TraceHas("#Dudu#page loading")) << "the copy of a foreground run shows the loading page";
    EXPECT_FALSE(fs::exists(fs::path(suite_->ScratchRoot()) / "run/VeskerPluseUpdateStatisc"))
        << "a foreground copy serves no socket";
}

// The suite's user asks for an update while the mode is manual ("3") and the installed updater
// runs in the background: the copy that the offer is handed to runs in the foreground, so it
// checks by itself and shows the offer; it is not left waiting for a request that never comes.
TEST_F(RelaunchTest, SuitesManualRequestIsShownByTheCopy) {
    Stage("<rootconfig><autoset>3</autoset></rootconfig>");
    const fs::path copy = suite_->TempCopyFolder();
    copyFolders_ = {copy};
    StartUpdater({}, {});
    const std::string toolOutput = suite_->ScratchRoot() / "tool-output.txt";
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            ChildProcess tool(VESKER_PIPE_TOOL_PATH, {R"({"UPDATE":"Manual"})"}, suite_->Environment(), toolOutput);
            return ExitedWithZero(tool.WaitForExit(kDeadline));
        },
        kDeadline))
        << test::ReadTextFile(toolOutput) << suite_->Trace();

    ASSERT_TRUE(ExitedWithZero(updater_->WaitForExit(kDeadline))) << "no hand-over; trace:\n" << suite_->Trace();
    ASSERT_TRUE(test::WaitUntil([&] { return TraceHas("#Dudu#page newver"); }, kDeadline)) << suite_->Trace();
    EXPECT_TRUE(TraceHas("#Dudu#script changeVerText({'Version':'3.2.0.0'")) << suite_->Trace();
    EXPECT_EQ(Copies(copy).size(), 1u);
    EXPECT_TRUE(test::WaitUntil(
        [&] { return InstalledProfile().find("<newver>3.2.0.0</newver>") != std::string::npos; }, 5s))
        << InstalledProfile();
}

// A version skipped in the copy (the installed profile says ckset 0 for it) is not offered
// again by the next copy; a person who asked is told there is nothing new.
TEST_F(RelaunchTest, VersionSkippedInTheCopyIsNotOfferedAgain) {
    Stage("<rootconfig><autoset>2</autoset><ckset>0</ckset><newver>3.2.0.0</newver></rootconfig>");
    copyFolders_ = {suite_->TempCopyFolder()};
    ASSERT_TRUE(ExitedWithZero(RunInstalled())) << suite_->Trace();

    ASSERT_TRUE(test::WaitUntil([&] { return TraceHas("#Dudu#script showInfo('error','noVersion')"); }, kDeadline))
        << suite_->Trace();
    EXPECT_FALSE(TraceHas("#Dudu#page newver"));
}

// TMPDIR through a symbolic link: the copy still knows it is the copy and shows the offer.
TEST_F(RelaunchTest, SymlinkedTemporaryFolderStillShowsTheOffer) {
    Stage();
    const fs::path linked = fs::path(suite_->ScratchRoot()) / "linked-tmp";
    fs::create_directory_symlink(fs::path(suite_->ScratchRoot()) / "tmp", linked);
    copyFolders_ = {suite_->TempCopyFolder()};
    ASSERT_TRUE(ExitedWithZero(RunInstalled({"TMPDIR=" + linked.string()}))) << suite_->Trace();

    ASSERT_TRUE(test::WaitUntil([&] { return TraceHas("#Dudu#page newver"); }, kDeadline)) << suite_->Trace();
    EXPECT_EQ(Copies(suite_->TempCopyFolder()).size(), 1u) << "the copy did not relaunch itself";
}

// The download folder and ./log as links to folders of the user's: the hand-over removes the
// links, and what the folders they led to hold stays.
TEST_F(RelaunchTest, LinkedDownloadAndLogFoldersAreRemovedAsLinksOnly) {
    Stage();
    copyFolders_ = {suite_->TempCopyFolder()};
    const fs::path documents = fs::path(suite_->ScratchRoot()) / "documents";
    const fs::path pictures = fs::path(suite_->ScratchRoot()) / "pictures";
    for (const fs::path& folder : {documents, pictures}) {
        fs::create_directories(folder / "inner");
        test::WriteTextFile(folder / "inner/sentinel.txt", "the user's");
    }
    fs::create_directory_symlink(documents, suite_->DownloadFolder());
    fs::create_directory_symlink(pictures, suite_->UpdaterFolder() / "log");

    ASSERT_TRUE(ExitedWithZero(RunInstalled())) << suite_->Trace();
    ASSERT_TRUE(test::WaitUntil([&] { return TraceHas("#Dudu#page newver"); }, kDeadline)) << suite_->Trace();
    for (const fs::path& folder : {documents, pictures})
        EXPECT_EQ(test::ReadTextFile(folder / "inner/sentinel.txt"), "the user's") << folder;
    EXPECT_FALSE(fs::is_symlink(suite_->DownloadFolder()));
    EXPECT_FALSE(fs::is_symlink(suite_->UpdaterFolder() / "log"));
}

// Another user made the private temporary folder first: the copy goes to a fresh private
// folder beside it, knows itself there as the copy, and shows the offer.
TEST_F(RelaunchTest, ATakenTemporaryFolderRelaunchesFromAFreshOne) {
    Stage();
    const fs::path temp = fs::path(suite_->ScratchRoot()) / "tmp";
    const std::string usualName = "vesker-" + std::to_string(geteuid());
    const fs::path taken = temp / usualName;
    ASSERT_TRUE(fs::create_directory(taken));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
    } else {
        ASSERT_EQ(chmod(taken.c_str(), 0777), 0);  // as good as another's: anyone may plant files in it
    }
    const auto run = RunInstalled();
    for (const auto& entry : fs::directory_iterator(temp))
        if (entry.path().filename().string().starts_with(usualName + "."))
            copyFolders_.push_back(entry.path() / "VeskerUpdate");
    ASSERT_TRUE(ExitedWithZero(run)) << suite_->Trace();
    ASSERT_EQ(copyFolders_.size(), 1u);

    ASSERT_TRUE(test::WaitUntil([&] { return TraceHas("#Dudu#page newver"); }, kDeadline)) << suite_->Trace();
    EXPECT_EQ(Copies(copyFolders_.front()).size(), 1u) << "the copy did not relaunch itself";
    EXPECT_FALSE(TraceHas("#Dudu#relaunch failed")) << suite_->Trace();
    EXPECT_TRUE(fs::is_empty(taken)) << "nothing goes into the taken folder";
}

// A temporary folder on a noexec mount: the copy cannot start, so the installed updater shows
// the offer itself.
TEST_F(RelaunchTest, NoexecTemporaryFolderShowsTheOfferInPlace) {
    Stage();
    const fs::path noexec = fs::path(suite_->ScratchRoot()) / "noexec-tmp";
    fs::create_directory(noexec);
    if (mount("tmpfs", noexec.c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV, "size=64m,mode=0700") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{noexec};

    StartUpdater({"show"}, {"TMPDIR=" + noexec.string()});
    ASSERT_TRUE(test::WaitUntil([&] { return TraceHas("#Dudu#page newver"); }, kDeadline)) << suite_->Trace();
    EXPECT_TRUE(TraceHas("#Dudu#relaunch failed")) << suite_->Trace();
    EXPECT_FALSE(updater_->WaitForExit(500ms)) << "the installed updater stays with its offer";
    EXPECT_NE(InstalledProfile().find("<newver>3.2.0.0</newver>"), std::string::npos);
}

// Two relaunches in a row leave one copy, running from a folder that exists; a copy whose
// folder is taken away ends by itself.
TEST_F(RelaunchTest, OneCopyAtATimeAndNoneWithoutItsFolder) {
    Stage();
    const fs::path copy = suite_->TempCopyFolder();
    copyFolders_ = {copy};
    ASSERT_TRUE(ExitedWithZero(RunInstalled())) << suite_->Trace();
    ASSERT_TRUE(test::WaitUntil([&] { return Copies(copy).size() == 1; }, kDeadline));
    const pid_t first = Copies(copy).front();

    ASSERT_TRUE(ExitedWithZero(RunInstalled())) << suite_->Trace();
    ASSERT_TRUE(test::WaitUntil([&] { return Copies(copy).size() == 1 && Copies(copy).front() != first; }, kDeadline))
        << suite_->Trace();
    EXPECT_TRUE(fs::exists(CopyProgram(copy)));
    EXPECT_FALSE(test::WaitUntil([&] { return Copies(copy).size() != 1; }, 2s)) << "still exactly one copy";

    fs::remove_all(copy);
    EXPECT_TRUE(test::WaitUntil([&] { return Copies(copy).empty(); }, 10s)) << "the copy serves from nowhere";
    EXPECT_TRUE(TraceHas("#Dudu#the folder this copy runs from is gone")) << suite_->Trace();
}

// The installed updater's file is deleted or replaced (a reinstall) while it waits for its check.
// The offer then neither aborts it nor gets lost: a replacement is copied and shows the offer;
// without one, the installed updater shows it itself.
TEST_F(RelaunchTest, AProgramFileGoneWhileRunningLosesNoOffer) {
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "deleted");
        Stage();
        const fs::path copy = suite_->TempCopyFolder();
        copyFolders_ = {copy};
        StartUpdater({"show"}, {});
        ASSERT_TRUE(test::WaitUntil([&] { return TraceHas("#Dudu#page loading"); }, kDeadline)) << suite_->Trace();
        fs::remove(suite_->Updater());
        if (replaced) fs::copy_file(VESKER_UPDATER_PATH, suite_->Updater());

        ASSERT_TRUE(test::WaitUntil([&] { return TraceHas("#Dudu#page newver"); }, kDeadline)) << suite_->Trace();
        if (replaced) {
            EXPECT_TRUE(ExitedWithZero(updater_->WaitForExit(kDeadline))) << suite_->Trace();
            EXPECT_EQ(Copies(copy).size(), 1u) << "the copy of the replacement shows the offer";
            EXPECT_FALSE(TraceHas("#Dudu#relaunch failed")) << suite_->Trace();
        } else {
            EXPECT_TRUE(TraceHas("#Dudu#relaunch failed: cannot copy the updater")) << suite_->Trace();
            EXPECT_FALSE(updater_->WaitForExit(500ms)) << "the installed updater stays with its offer";
            EXPECT_TRUE(Copies(copy).empty());
        }
        updater_.reset();
        EndCopies();
    }
}

}  // namespace
}  // namespace vesker
