/*
 * Drives whole update runs through download, digest check, unpacking and the setter, with the
 * package served over real HTTP by a local server. The constructor zips a setter shell script that
 * appends its arguments and working folder to a report file, and keeps the zip's bytes and their
 * MD5. Offer builds check answers that name this package, and StartAutomatic writes the config and
 * profile before starting the dialog. Each test delivers the answer and steps the page by title
 * changes. It then pumps the main loop and reads the requested paths, the page scripts and the
 * report to see what ran.
 */
#include <glib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/dialog_fixture.h"
#include "net/local_http_server.h"
#include "update/zip_builder.h"

namespace vesker::test {
namespace {

// The offer's package, served over real HTTP, and a setter that reports how it was run.
class PackageFlowTest : public DialogFixture {
protected:
    PackageFlowTest() {
        report_ = suite / "setter-report.txt";
        // Each run appends one line "[arguments] working-folder" to the report.
        const std::string setter = "#!/bin/sh\necho \"[$*] $(pwd)\" >> '" + report_ + "'\n";
        const std::string zipPath = suite / "pkg.zip";
        // The archive holds an install/ folder and an executable install.exe inside it.
        EXPECT_TRUE(WriteZip(zipPath, {FolderItem("install/"), FileItem("install/install.exe", setter, 0755)}));
        package_ = ReadTextFile(zipPath);
        // The digest is taken over the exact bytes the server sends, so the offer matches unless a
        // test passes another digest.
        digest_ = Md5(package_);
    }

    // Size "5" makes a differential offer whose setter gets -diffupdate; "25" makes a full one.
    std::string Offer(const std::string& digest, const std::string& fileName = "pkg.zip",
                      const std::string& size = "5") const {
        return OfferResponse("Version=\"9.0\" Size=\"" + size + "\" Filename=\"" + fileName + "\" URL=\"" +
                             server_.Url("/packages") + "\" MD5=\"" + digest + "\"");
    }

    void StartAutomatic(const std::string& autoSet, const std::string& storedDigest = "") {
        // downloadPath is relative; the tests find its files under UpdaterPath("download").
        WriteConfig("<url>" + server_.Url("/check") + "</url><downloadPath>./download</downloadPath>"
                    "<setting MOT=\"1\"/><http RETRY_CONNECT_TIMES=\"2\"/>");
        WriteLocalProfile("<autoset>" + autoSet + "</autoset>" +
                          (storedDigest.empty() ? "" : "<md5>" + storedDigest + "</md5>"));
        Start();
    }

    bool SawRoute(const std::string& route) const {
        return std::find(host->routes.begin(), host->routes.end(), route) != host->routes.end();
    }
    bool InstallStageEnded() const {
        // The install stage counts as ended once the last script is install progress at 100.
        return !host->scripts.empty() && host->scripts.back() == "changeDownProcress('install','100')";
    }
    // An empty report means the setter never ran.
    std::string Report() const { return std::filesystem::exists(report_) ? ReadTextFile(report_) : ""; }

    static std::string Md5(const std::string& bytes) {
        // GLib returns a newly allocated hex string that the caller frees with g_free.
        gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()),
                                                 bytes.size());
        std::string text = hex;
        g_free(hex);
        return text;
    }

    std::vector<std::string> RequestedPaths() {
        // The server thread appends to paths_, so reading takes the mutex and returns a copy.
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }

    std::string report_;
    std::string package_;
    std::string digest_;
    std::mutex mutex_;
    std::vector<std::string> paths_;
    LocalHttpServer server_{[this](httplib::Server& server) {
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                paths_.push_back(request.path);
            }
            // A slow server keeps the transfer under way for a while.
            if (request.path == "/slow/pkg.zip") std::this_thread::sleep_for(std::chrono::milliseconds(500));
            // Only the two package paths are served; any other path gets 404, which the dialog
            // treats as a failed download.
            if (request.path != "/packages/pkg.zip" && request.path != "/slow/pkg.zip") {
                response.status = 404;
                return;
            }
            response.set_content(package_, "application/zip");
        });
    }};
};

TEST_F(PackageFlowTest, AutomaticUpdateDownloadsUnpacksInstallsAndCloses) {
    StartAutomatic("0");
    // In mode 0 the newver title moves on to the download page by itself, and the download title
    // starts the transfer.
    Deliver(UpdateEvent::CheckResponse, Offer(digest_));
    ASSERT_EQ(host->LastRoute(), "newver");
    dialog->OnTitleChange("newver");
    ASSERT_EQ(host->LastRoute(), "download");
    dialog->OnTitleChange("download");

    ASSERT_TRUE(RunLoopUntil([&] { return dialog->HasEnded(); }, 30000)) << "the automatic mode ends by itself";
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/packages/pkg.zip"});
    // A differential package runs the setter with -diffupdate inside download/install.
    EXPECT_EQ(Report(), "[-diffupdate] " + UpdaterPath("download/install") + "\n");
    const auto& scripts = host->scripts;
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), "changeDownProcress('download','100')"), scripts.end());
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), "changeDownProcress('unpress','100')"), scripts.end());
    EXPECT_EQ(scripts.back(), "changeDownProcress('install','100')");
}

// The full package's setter runs with no arguments; the dialog may end before the setter writes,
// so the report is awaited on its own.
TEST_F(PackageFlowTest, FullPackageStartsTheSetterWithoutArgumentsAndCloses) {
    StartAutomatic("2");
    Deliver(UpdateEvent::CheckResponse, Offer(digest_, "pkg.zip", "25"));
    dialog->OnPageClick("newver_btn_update");
    dialog->OnTitleChange("download");

    ASSERT_TRUE(RunLoopUntil([&] { return dialog->HasEnded(); }, 30000));
    ASSERT_TRUE(RunLoopUntil([&] { return !Report().empty(); }));
    EXPECT_EQ(Report(), "[] " + UpdaterPath("download/install") + "\n");
}

TEST_F(PackageFlowTest, DownloadThenAskWaitsForTheUserAndDoesNotDownloadAgain) {
    StartAutomatic("1");
    Deliver(UpdateEvent::CheckResponse, Offer(digest_));
    dialog->OnTitleChange("newver");
    dialog->OnTitleChange("download");
    // The three routes are newver, download and newver again once the download is done.
    ASSERT_TRUE(RunLoopUntil([&] { return host->routes.size() == 3; }, 30000));

    // Downloaded: the offer is shown again and waits.
    EXPECT_EQ(host->LastRoute(), "newver");
    EXPECT_EQ(host->windowCalls, std::vector<std::string>{"show"});
    EXPECT_EQ(SavedProfileValue("newver"), "9.0");
    dialog->OnTitleChange("newver");
    // Mode 1 stops at the offer after downloading and does not go back to the download page
    // without the user.
    EXPECT_EQ(host->LastRoute(), "newver") << "no second trip to the download page by itself";
    EXPECT_TRUE(Report().empty());

    dialog->OnPageClick("newver_btn_update");
    dialog->OnTitleChange("download");
    ASSERT_TRUE(RunLoopUntil([&] { return dialog->HasEnded(); }, 30000));
    // The update click reuses the package already downloaded instead of fetching it again.
    EXPECT_EQ(RequestedPaths().size(), 1u) << "the package came once";
    EXPECT_EQ(Report(), "[-diffupdate] " + UpdaterPath("download/install") + "\n");
}

TEST_F(PackageFlowTest, PackageNotMatchingItsDigestIsRemovedAndNeverRun) {
    StartAutomatic("0");
    // A digest that does not match ends on the info page with reason download, removes the zip and
    // unpacks nothing.
    Deliver(UpdateEvent::CheckResponse, Offer("0123456789abcdef0123456789abcdef"));
    dialog->OnTitleChange("newver");
    dialog->OnTitleChange("download");

    ASSERT_TRUE(RunLoopUntil([&] { return host->LastRoute() == "info"; }, 30000));
    EXPECT_EQ(dialog->MessageText(), "download");
    EXPECT_FALSE(std::filesystem::exists(UpdaterPath("download/pkg.zip")));
    // Waits 1.5 seconds to show that neither the setter nor the end of the dialog comes.
    EXPECT_FALSE(RunLoopUntil([&] { return !Report().empty() || dialog->HasEnded(); }, 1500));
    EXPECT_FALSE(std::filesystem::exists(UpdaterPath("download/install")));
}

TEST_F(PackageFlowTest, DigestInAnyLetterCaseIsAccepted) {
    StartAutomatic("0");
    std::string upper = digest_;
    // Turns the lowercase digest to uppercase to check that comparison ignores letter case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Deliver(UpdateEvent::CheckResponse, Offer(upper));
    dialog->OnTitleChange("download");
    ASSERT_TRUE(RunLoopUntil([&] { return dialog->HasEnded(); }, 30000));
    EXPECT_FALSE(Report().empty());
}

TEST_F(PackageFlowTest, DownloadAskedForAgainWhileUnderWayStartsNoSecondTransfer) {
    StartAutomatic("2");
    // SetMessageText sets the offer without a check. The slow path keeps the first transfer
    // running while the second download title arrives.
    dialog->SetMessageText(OfferResponse("Version=\"9.0\" Filename=\"pkg.zip\" URL=\"" + server_.Url("/slow") + "\""));
    dialog->OnTitleChange("download");
    dialog->OnTitleChange("download");
    ASSERT_TRUE(RunLoopUntil([&] { return !Report().empty(); }, 30000));
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/slow/pkg.zip"});
    EXPECT_EQ(Report(), "[-diffupdate] " + UpdaterPath("download/install") + "\n");

    // Once it has ended, a new download may start.
    dialog->OnTitleChange("download");
    EXPECT_TRUE(RunLoopUntil([&] { return RequestedPaths().size() == 2; }));
}

TEST_F(PackageFlowTest, BadPackagesEndTheStagesWithNothingInstalledAndTheUpdaterServing) {
    const std::string failingSetter = "#!/bin/sh\necho failed >> '" + report_ + "'\nexit 3\n";
    struct BadPackageCase {
        const char* name;
        std::vector<ZipItem> items;  // empty with `notAZip`
        bool notAZip;
        std::string report;
    };
    // A file that is not a zip, an empty archive, an archive with no setter, and a setter that
    // exits with 3 each still finish the install stage at 100. Mode 2 leaves the dialog open, and
    // only the failing setter writes to the report.
    const BadPackageCase cases[] = {
        {"not a zip", {}, true, ""},
        {"empty archive", {}, false, ""},
        {"no setter inside", {FileItem("readme.txt", "hello")}, false, ""},
        {"setter that fails", {FileItem("install/install.exe", failingSetter, 0755)}, false, "failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = std::make_shared<RecordingHost>();
        // Each case starts with no download folder and no report, so a leftover from the previous
        // case can't pass the check.
        std::filesystem::remove_all(UpdaterPath("download"));
        std::filesystem::remove(report_);
        const std::string zipPath = suite / "bad.zip";
        if (c.notAZip) {
            WriteTextFile(zipPath, "this is not an archive");
        } else {
            ASSERT_TRUE(WriteZip(zipPath, c.items));
        }
        package_ = ReadTextFile(zipPath);
        StartAutomatic("2");
        Deliver(UpdateEvent::CheckResponse, Offer(Md5(package_)));
        dialog->OnTitleChange("download");

        ASSERT_TRUE(RunLoopUntil([&] { return InstallStageEnded(); }, 30000));
        EXPECT_EQ(Report(), c.report);
        EXPECT_FALSE(dialog->HasEnded()) << "notify mode stays open";
        dialog.reset();
    }
}

TEST_F(PackageFlowTest, StalePackageOfAnotherOfferIsThrownAway) {
    struct StaleCase {
        const char* name;
        std::string storedDigest;
        bool kept;
    };
    // A stored md5 that differs from the offer's, even only in letter case, clears the old
    // download folder; with no stored md5, leftovers stay.
    const StaleCase cases[] = {
        {"stored digest differs", "0123", false},
        {"differs only in case", "ABC", false},
        {"no stored digest", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = std::make_shared<RecordingHost>();
        std::filesystem::create_directories(UpdaterPath("download"));
        WriteTextFile(UpdaterPath("download/other.bin"), "left from before");
        StartAutomatic("2", c.storedDigest);
        // In the "ABC" case the offer carries "abc", so the stored digest differs only by case.
        // That package then fails its own digest check and ends on the info page, which the wait
        // below allows.
        Deliver(UpdateEvent::CheckResponse, Offer(c.storedDigest == "ABC" ? "abc" : digest_));
        dialog->OnTitleChange("download");
        EXPECT_EQ(std::filesystem::exists(UpdaterPath("download/other.bin")), c.kept);
        EXPECT_TRUE(std::filesystem::is_directory(UpdaterPath("download"))) << "made again for the download";
        // The transfer writes into the folder from its own thread: let it end before the folder goes.
        ASSERT_TRUE(RunLoopUntil([&] { return InstallStageEnded() || host->LastRoute() == "info"; }, 30000));
        dialog.reset();
        std::filesystem::remove_all(UpdaterPath("download"));
    }
}

TEST_F(PackageFlowTest, DownloadAddressAndOffersThatStartNothing) {
    StartAutomatic("2");
    // A folder URL ending with "/" still gets its "/" before the name.
    dialog->SetMessageText(OfferResponse("Version=\"9.0\" Filename=\"pkg.zip\" URL=\"" + server_.Url("/packages/") +
                                         "\""));
    dialog->OnTitleChange("download");
    ASSERT_TRUE(RunLoopUntil([&] { return !RequestedPaths().empty(); }));
    // The name is appended after its own "/", giving a double slash; that path is not served, so
    // the download fails with 404.
    EXPECT_EQ(RequestedPaths().front(), "/packages//pkg.zip");
    ASSERT_TRUE(RunLoopUntil([&] { return host->LastRoute() == "info"; }, 30000)) << "404: a failed download";
    dialog.reset();

    // Without a file name nothing starts; a name that leaves the folder is refused.
    const std::pair<std::string, std::string> cases[] = {{"", ""}, {"../evil.zip", "download"}};
    for (const auto& [fileName, reason] : cases) {
        SCOPED_TRACE(fileName);
        host = std::make_shared<RecordingHost>();
        Start();
        dialog->SetMessageText(Offer(digest_, fileName));
        const auto requestsBefore = RequestedPaths().size();
        dialog->OnTitleChange("download");
        EXPECT_FALSE(RunLoopUntil([&] { return RequestedPaths().size() > requestsBefore; }, 500));
        // An empty last route means no page was shown.
        EXPECT_EQ(host->LastRoute(), reason.empty() ? "" : "info");
        if (!reason.empty()) {
            EXPECT_EQ(dialog->MessageText(), reason);
        }
        dialog.reset();
    }
    // Checks that the refused name left no file at suite/VeskerUpdate/evil.zip.
    EXPECT_FALSE(std::filesystem::exists(suite / "VeskerUpdate/evil.zip"));
}

}  // namespace
}  // namespace vesker::test
