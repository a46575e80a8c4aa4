// The updater as a real process in a staged suite: the reference update server on 127.0.0.1
// offers real zip packages, and the package's setter script reports how it was called.
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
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
using test::kOfferedPackageName;
using test::SetterItem;
using test::SetterReportLine;
using test::StagedSuite;
using test::SuiteSettings;
using test::ZipItem;


// Paths below `root` whose file name is `name`.
std::vector<fs::path> FilesNamed(const fs::path& root, const std::string& name) {
    // The paths are collected in the order the recursive walk meets them, so a test comparing
    // against a list of several paths would depend on that order.
    std::vector<fs::path> found;
    std::error_code error;
    // Because the error_code overloads are used, a root that cannot be opened gives the end
    // iterator and an empty list rather than an exception. The walk does not follow symlinked
    // folders, since no directory options are passed.
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // Only the last path component is compared, so a match at any depth counts.
        if (it->path().filename() == name) found.push_back(it->path());
    }
    return found;
}

// Ends what still runs the program file when the test ends (a relaunched copy is no child of ours).
class StrayProcessGuard {
public:
    explicit StrayProcessGuard(fs::path executable) : executable_(std::move(executable)) {}
    // This runs on scope exit even after a failed assertion, so a relaunched copy never outlives
    // its test.
    ~StrayProcessGuard() { test::EndProcessesRunning(executable_); }
    // Copying is deleted so that only one guard ends the processes.
    StrayProcessGuard(const StrayProcessGuard&) = delete;
    StrayProcessGuard& operator=(const StrayProcessGuard&) = delete;

private:
    fs::path executable_;
};

class UpdaterProcessTest : public test::OnePackageServerTest {
protected:
    // Only the check URL is set; every other suite setting keeps its default.
    SuiteSettings Settings() const { return {.checkUrl = CheckUrl()}; }

    // Background mode without arguments; any argument is foreground mode.
    static std::unique_ptr<ChildProcess> StartUpdater(const StagedSuite& suite,
                                                      const std::vector<std::string>& extraEnvironment = {},
                                                      const std::vector<std::string>& arguments = {}) {
        return std::make_unique<ChildProcess>(suite.Updater().string(), arguments, suite.Environment(extraEnvironment),
                                              suite.OutputPath());
    }
};

// --- automatic differential updates ------------------------------------------------------
// Background mode, offer shown in place, autoset "0": download, unpack, run the setter with
// "-diffupdate" in download/install, wait for it, close.

struct DifferentialCase {
    std::string name;
    // Each case builds its package from the folder outside the suite, so entries can aim at it.
    std::function<std::vector<ZipItem>(const fs::path& outsideFolder)> package;
    std::function<void(const StagedSuite&)> prepare;
    std::function<void(const StagedSuite&, const fs::path& outsideFolder)> verify;
};

// Lets gtest print a failing parameter by its case name instead of the raw bytes of the struct.
void PrintTo(const DifferentialCase& c, std::ostream* out) {
    *out << c.name;
}

class DifferentialUpdateTest : public UpdaterProcessTest, public testing::WithParamInterface<DifferentialCase> {};

TEST_P(DifferentialUpdateTest, RunsSetterOnceWithDiffupdateAndCloses) {
    const DifferentialCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ServeZip(c.package(packages_.Path())));
    StagedSuite suite(Settings());
    ASSERT_NO_FATAL_FAILURE(c.prepare(suite));

    auto updater = StartUpdater(suite);
    // An empty result means the updater was still running at the deadline, which the next
    // assertion reports along with the trace.
    const std::optional<int> status = updater->WaitForExit(kDeadline);

    ASSERT_TRUE(status) << "the updater still runs; its trace:\n" << suite.Trace();
    // Dereferencing `status` is only reached once the ASSERT above has shown it holds a value.
    EXPECT_TRUE(ExitedWithZero(status)) << "wait status " << *status << "\n" << suite.Trace();
    // Exactly one report line is expected: a second line would mean the setter ran twice, and none
    // would mean it never ran.
    EXPECT_EQ(suite.SetterReports(),
              std::vector<std::string>{SetterReportLine("-diffupdate", suite.DownloadFolder() / "install")})
        << suite.Trace();
    // Each case's own checks come after the shared ones.
    c.verify(suite, packages_.Path());
}

void NothingMore(const StagedSuite&, const fs::path&) {}
void NothingBefore(const StagedSuite&) {}

// These four cases share the one test body; the lambda in INSTANTIATE_TEST_SUITE_P turns each name
// into the test's name, so names must stay letters and digits only.
const DifferentialCase kDifferentialCases[] = {
    {"PlainPackage", [](const fs::path&) { return std::vector<ZipItem>{SetterItem()}; }, NothingBefore, NothingMore},
    {"FilesListedBeforeTheirFolders",
     [](const fs::path&) {
         // The file comes before its folders, so unpacking has to create parent folders on its own
         // and must not rely on folder entries arriving first.
         return std::vector<ZipItem>{test::FileItem("install/data/notes.txt", "notes"), SetterItem(),
                                     test::FolderItem("install/data/"), test::FolderItem("install/")};
     },
     NothingBefore,
     [](const StagedSuite& suite, const fs::path&) {
         EXPECT_EQ(test::ReadTextFile(suite.DownloadFolder() / "install/data/notes.txt"), "notes");
     }},
    {"EntriesThatWouldEscapeTheDownloadFolder",
     [](const fs::path& outside) {
         // There are three ways out: a relative climb, an absolute path, and a symlink pointing
         // outside, followed by a normal setter so the update itself still runs.
         return std::vector<ZipItem>{test::FileItem("../escaped.txt", "escaped"),
                                     test::FileItem((outside / "absolute.txt").string(), "absolute"),
                                     test::LinkItem("install/outside", outside.string()), SetterItem()};
     },
     NothingBefore,
     [](const StagedSuite& suite, const fs::path& outside) {
         // The whole scratch root is searched, since a "../" entry could land at any level above
         // the download folder.
         EXPECT_EQ(FilesNamed(suite.ScratchRoot(), "escaped.txt"), std::vector<fs::path>{});
         EXPECT_FALSE(fs::exists(outside / "absolute.txt"));
         // symlink_status is used so that a link counts as present even if its target is missing;
         // plain exists would follow the link.
         EXPECT_FALSE(fs::exists(fs::symlink_status(suite.DownloadFolder() / "install/outside")));
     }},
    {"StalePackageFromAnEarlierOfferIsRemoved",
     [](const fs::path&) { return std::vector<ZipItem>{SetterItem()}; },
     [](const StagedSuite& suite) {
         fs::create_directories(suite.DownloadFolder());
         // This places another zip in the download folder before the updater starts, which must be
         // gone after the update.
         ASSERT_TRUE(test::WriteZip(suite.DownloadFolder() / "old.zip", {SetterItem("stale ")}));
         // The profile keeps autoset at "0", so this case still takes the automatic path the
         // section describes.
         suite.WriteLocalProfile("<rootconfig><autoset>0</autoset><md5>0123</md5></rootconfig>");
     },
     [](const StagedSuite& suite, const fs::path&) { EXPECT_FALSE(fs::exists(suite.DownloadFolder() / "old.zip")); }},
};

INSTANTIATE_TEST_SUITE_P(Packages, DifferentialUpdateTest, testing::ValuesIn(kDifferentialCases),
                         [](const testing::TestParamInfo<DifferentialCase>& info) { return info.param.name; });

// --- other ways through ------------------------------------------------------------------

TEST_F(UpdaterProcessTest, FullPackageStartsSetterWithoutArgumentsAndClosesWithoutWaiting) {
    ASSERT_NO_FATAL_FAILURE(ServeZip({SetterItem()}, {"--size", "25"}));
    StagedSuite suite(Settings());
    // The setter reports only once this file exists, so an updater that waited would never end.
    const std::string goFile = suite.ScratchRoot() / "go";

    // The variable goes into the updater's environment, and the setter it starts inherits it.
    auto updater = StartUpdater(suite, {"SETTER_GO=" + goFile});
    const std::optional<int> status = updater->WaitForExit(kDeadline);

    ASSERT_TRUE(status) << "the updater waits for the setter; its trace:\n" << suite.Trace();
    EXPECT_TRUE(ExitedWithZero(status)) << "wait status " << *status << "\n" << suite.Trace();
    // This check happens before the go file exists, so any report here would mean the setter
    // ignored the file.
    EXPECT_EQ(suite.SetterReports(), std::vector<std::string>{}) << "the setter cannot have reported yet";
    test::WriteTextFile(goFile, "");
    EXPECT_TRUE(test::WaitUntil([&suite] { return !suite.SetterReports().empty(); }, kDeadline))
        << "the setter was not started; trace:\n" << suite.Trace();
    // An empty first argument means the setter was started without arguments.
    EXPECT_EQ(suite.SetterReports(),
              std::vector<std::string>{SetterReportLine("", suite.DownloadFolder() / "install")});
}

TEST_F(UpdaterProcessTest, OfferRelaunchesFromTemporaryCopyWhichUpdates) {
    ASSERT_NO_FATAL_FAILURE(ServeZip({SetterItem()}));
    SuiteSettings settings = Settings();
    // With the offer not shown in place, the updater relaunches itself from the temporary copy
    // instead of updating.
    settings.offerInPlace = false;
    StagedSuite suite(settings);
    const fs::path copy = suite.TempCopyFolder();
    // Declared after `suite`, this guard is destroyed before it, so the copy is ended before the
    // staged suite goes away.
    StrayProcessGuard copyGuard(copy / "vesker-updater");

    // Foreground mode checks after 2 s; in background mode this configuration waits 240 s.
    // The copy runs in the foreground too and checks after 2 s.
    auto updater = StartUpdater(suite, {}, {"check"});
    const std::optional<int> status = updater->WaitForExit(kDeadline);
    ASSERT_TRUE(status) << "the first updater still runs; its trace:\n" << suite.Trace();
    EXPECT_TRUE(ExitedWithZero(status)) << "wait status " << *status << "\n" << suite.Trace();

    // Only the copy can produce this report, because the first updater has already exited.
    EXPECT_TRUE(test::WaitUntil([&suite] { return !suite.SetterReports().empty(); }, kDeadline))
        << "the copy did not update; trace:\n" << suite.Trace();
    EXPECT_EQ(suite.SetterReports(),
              std::vector<std::string>{SetterReportLine("-diffupdate", copy / "download/install")});
    // The copy is not our child, so its end is observed through the process list, not through a
    // wait status.
    EXPECT_TRUE(test::WaitUntil([&copy] { return test::ProcessesRunning(copy / "vesker-updater").empty(); }, kDeadline))
        << "the copy did not close after its update";
    EXPECT_TRUE(fs::exists(suite.DownloadFolder() / kOfferedPackageName)) << "the package stays with the installed updater";
    // The copy downloads into its own folder but leaves no package there.
    EXPECT_FALSE(fs::exists(copy / "download" / kOfferedPackageName));
}

TEST_F(UpdaterProcessTest, PackageWithWrongDigestIsRemovedAndNothingIsInstalled) {
    ASSERT_NO_FATAL_FAILURE(ServeZip({SetterItem()}, {"--md5", "00000000000000000000000000000000"}));
    StagedSuite suite(Settings());

    auto updater = StartUpdater(suite);
    // Success is the error page appearing in the trace, not an exit, because a background updater
    // stays open with it.
    const bool failureShown = test::WaitUntil(
        [&suite] { return suite.Trace().find("#Dudu#page info") != std::string::npos; }, kDeadline);

    ASSERT_TRUE(failureShown) << suite.Trace();
    EXPECT_FALSE(updater->WaitForExit(0ms)) << "in background mode the updater stays with its error page";
    // A 200 for the package shows it was actually downloaded, so its absence below means it was
    // removed, not that it was never fetched.
    EXPECT_NE(server_->ErrorOutput().find(std::string("GET /packages/") + kOfferedPackageName + " 200"), std::string::npos)
        << "the package was never fetched; server log:\n" << server_->ErrorOutput();
    EXPECT_FALSE(fs::exists(suite.DownloadFolder() / kOfferedPackageName));
    EXPECT_FALSE(fs::exists(suite.DownloadFolder() / "install"));
    EXPECT_EQ(suite.SetterReports(), std::vector<std::string>{});
    // Stopping also keeps the updater from outliving the test; a false result means SIGTERM did
    // not end it.
    EXPECT_TRUE(updater->Stop(SIGTERM)) << "the updater did not end on SIGTERM";
}

}  // namespace
}  // namespace vesker
