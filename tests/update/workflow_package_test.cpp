/*
 * Runs whole update flows against packages served over real HTTP and a setter script that appends
 * how it was run to a report file. StartIn writes the updater's config and local profile, whose
 * autoset value chooses the mode, and starts the workflow; the tests then deliver a check answer
 * naming the offer. The server records every requested path and Range header, answers only the two
 * package addresses, and can hold a transfer open for as long as a test needs. Settled and the
 * view's records tell where each flow ended.
 */
#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "net/local_http_server.h"
#include "platform/trace.h"
#include "signing/offer_statement.h"
#include "signing/package_signature.h"
#include "signing/sha256_stream.h"
#include "update/workflow_fixture.h"
#include "update/zip_builder.h"

namespace vesker::test {
namespace {

// The offer's package, served over real HTTP, and a setter that reports how it was run. The
// view plays the page: each page shown reports its title, so a flow runs by itself.
class WorkflowPackageTest : public WorkflowFixture {
protected:
    WorkflowPackageTest() {
        // Each test gets a default package, an install folder holding a setter that reports the
        // word "ran".
        report_ = suite / "setter-report.txt";
        UsePackage({FolderItem("install/"), FileItem("install/install.exe", SetterScript("ran"), 0755)});
    }

    // A setter that appends "<word> [<arguments>] <folder>" to the report, then exits with `exitCode`.
    std::string SetterScript(const std::string& word, int exitCode = 0) const {
        // The script appends its word, its arguments and its working folder, then exits with the
        // given code. The tests compare this line to learn whether the setter ran, with which
        // arguments, and in which folder.
        return "#!/bin/sh\necho \"" + word + " [$*] $(pwd)\" >> '" + report_ + "'\nexit " + std::to_string(exitCode) + "\n";
    }

    void UsePackage(const std::vector<ZipItem>& items) {
        const std::string zipPath = suite / "pkg.zip";
        ASSERT_TRUE(WriteZip(zipPath, items));
        SetPackageBytes(ReadTextFile(zipPath));
    }
    void SetPackageBytes(std::string bytes) {
        std::lock_guard lock(mutex_);
        package_ = std::move(bytes);
    }
    std::string PackageDigest() {
        std::lock_guard lock(mutex_);
        return Md5Of(package_);
    }

    std::string Offer(const std::string& digest, const std::string& fileName = "pkg.zip", const std::string& size = "5",
                      const std::string& folder = "/packages", const std::string& moreAttributes = "") const {
        // The offer uses version 9.0, and by default Size "5" and the /packages folder.
        // moreAttributes is appended inside the same element, after MD5.
        return OfferResponse("Version=\"9.0\" Size=\"" + size + "\" Filename=\"" + fileName + "\" URL=\"" +
                             server_.Url(folder) + "\" MD5=\"" + digest + "\"" + moreAttributes);
    }

    void StartIn(const std::string& autoSet, const std::string& storedDigest = "", bool foreground = false) {
        // moreConfig_ adds elements to the config, such as the public keys of the signature test.
        WriteConfig("<url>" + server_.Url("/check") + "</url><downloadPath>./download</downloadPath>"
                    "<setting MOT=\"1\"/><http RETRY_CONNECT_TIMES=\"2\"/>" + moreConfig_);
        // A stored md5 is written only when given; the stale-package tests use it to make the
        // previous offer's digest differ from the new one.
        WriteLocalProfile("<autoset>" + autoSet + "</autoset>" +
                          (storedDigest.empty() ? "" : "<md5>" + storedDigest + "</md5>"));
        Start(foreground);
        view->reportTitles = true;
    }

    // The workflow reached the end of its road, one way or the other.
    bool Settled() const {
        const WorkflowStage stage = workflow->Stage();
        // The view ending counts as settled too, since an automatic flow closes the view after a
        // successful install.
        return stage == WorkflowStage::Finished || stage == WorkflowStage::Failed || view->ended;
    }
    bool WaitUntilSettled() { return RunLoopUntil([&] { return Settled(); }, 30000); }

    std::string Report() const { return std::filesystem::exists(report_) ? ReadTextFile(report_) : ""; }
    std::string SetterRan(const std::string& word, const std::string& arguments) const {
        // The expected report line for a setter run from the download folder's install subfolder,
        // which is where the package is unpacked.
        return word + " [" + arguments + "] " + UpdaterPath("download/install") + "\n";
    }

    std::vector<std::string> RequestedPaths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    std::vector<std::string> RequestedRanges() {
        std::lock_guard lock(mutex_);
        return ranges_;
    }

    std::string report_;
    std::string moreConfig_;  // further elements of config/config.xml
    std::mutex mutex_;  // guards package_, paths_ and ranges_
    std::string package_;
    std::vector<std::string> paths_;
    std::vector<std::string> ranges_;  // the Range headers asked for
    std::atomic<bool> holdSlowPackage_{false};
    LocalHttpServer server_{[this](httplib::Server& server) {
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                paths_.push_back(request.path);
                // Range headers are recorded so that the resume test can check the download asked
                // only for the missing tail.
                if (request.has_header("Range")) ranges_.push_back(request.get_header_value("Range"));
            }
            // The slow folder keeps its transfer under way while the test wants it to.
            if (request.path == "/slow/pkg.zip") {
                while (holdSlowPackage_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Only the two package addresses serve the package; any other path, such as the
            // doubled slash of the URL test, gets a 404.
            if (request.path != "/packages/pkg.zip" && request.path != "/slow/pkg.zip") {
                response.status = 404;
                return;
            }
            std::lock_guard lock(mutex_);
            response.set_content(package_, "application/zip");
        });
    }};
};

TEST_F(WorkflowPackageTest, AutomaticUpdateDownloadsUnpacksInstallsAndEnds) {
    StartIn("0");
    // autoset "0" is the automatic mode: the offer is downloaded, unpacked and installed without a
    // choice, and the view ends.
    Deliver(CheckResponse{Offer(PackageDigest())});

    ASSERT_TRUE(RunLoopUntil([&] { return view->ended; }, 30000)) << "the automatic mode ends by itself";
    EXPECT_EQ(view->routes, (std::vector<std::string>{"newver", "download"}));
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/packages/pkg.zip"});
    // "-diffupdate" is passed for this offer, whose Size is "5".
    EXPECT_EQ(Report(), SetterRan("ran", "-diffupdate"));
    EXPECT_TRUE(view->Called("download 100"));
    EXPECT_TRUE(view->Called("unpress 100"));
    EXPECT_EQ(view->LastCall(), "install 100");
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Finished);
    // The offer's digest is kept in the profile, so a later run can tell whether a package left in
    // the download folder belongs to the same offer.
    EXPECT_EQ(SavedProfileValue("md5"), PackageDigest()) << "the offer's digest is kept for the next run";
}

TEST_F(WorkflowPackageTest, NotifyModeWaitsForTheUserAndStaysOpenAfterTheInstall) {
    StartIn("2");
    Deliver(CheckResponse{Offer(PackageDigest())});
    // In mode "2" the offer page waits for the user. Nothing is requested until OnUpdateChosen,
    // and the view stays open after the install.
    ASSERT_TRUE(RunLoopUntil([&] { return !view->windowCalls.empty(); }));
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Offered);
    EXPECT_TRUE(RequestedPaths().empty());

    workflow->OnUpdateChosen();
    ASSERT_TRUE(WaitUntilSettled());
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Finished);
    EXPECT_FALSE(view->ended);
    EXPECT_EQ(view->LastCall(), "install 100");
    EXPECT_EQ(Report(), SetterRan("ran", "-diffupdate"));
}

TEST_F(WorkflowPackageTest, FullPackageStartsTheSetterWithoutArgumentsAndEnds) {
    StartIn("2");
    // This offer differs from the others only in Size, "25" instead of "5", and the setter then
    // runs with no arguments.
    Deliver(CheckResponse{Offer(PackageDigest(), "pkg.zip", "25")});
    workflow->OnUpdateChosen();

    ASSERT_TRUE(RunLoopUntil([&] { return view->ended; }, 30000));
    // The view can end before the report line is written, so the test waits for the report
    // separately.
    ASSERT_TRUE(RunLoopUntil([&] { return !Report().empty(); }));
    EXPECT_EQ(Report(), SetterRan("ran", ""));
}

TEST_F(WorkflowPackageTest, DownloadThenAskWaitsForTheUserAndDoesNotDownloadAgain) {
    StartIn("1");
    Deliver(CheckResponse{Offer(PackageDigest())});
    ASSERT_TRUE(RunLoopUntil([&] { return workflow->Stage() == WorkflowStage::Downloaded; }, 30000));

    // Downloaded: the offer is shown again and waits.
    ASSERT_TRUE(RunLoopUntil([&] { return !view->windowCalls.empty(); }));
    // Mode "1" downloads first and then shows the offer page again. The version is saved as newver
    // in the profile, and the setter does not run until the user chooses.
    EXPECT_EQ(view->routes, (std::vector<std::string>{"newver", "download", "newver"}));
    EXPECT_EQ(SavedProfileValue("newver"), "9.0");
    EXPECT_TRUE(Report().empty());

    workflow->OnUpdateChosen();
    ASSERT_TRUE(RunLoopUntil([&] { return view->ended; }, 30000));
    // Choosing after the download installs the package already there; the server saw a single
    // request.
    EXPECT_EQ(RequestedPaths().size(), 1u) << "the package came once";
    EXPECT_EQ(Report(), SetterRan("ran", "-diffupdate"));
}

// A copy in the temporary folder keeps the package in the installed updater's download folder,
// which outlives the copy: it resumes what an earlier copy left there, and unpacks and runs
// the setter in its own folder.
TEST_F(WorkflowPackageTest, CopyResumesThePackageInTheInstalledUpdatersFolder) {
    // The copy runs from a private temporary folder. Its installed-updater file names the
    // installed updater's folder, whose download folder holds the package.
    const std::string copy = PrivateTempFolder() + "VeskerUpdate/";
    std::filesystem::create_directories(copy + "config");
    WriteTextFile(copy + "config/config.xml", "<rootconfig><url>" + server_.Url("/check") +
                                                  "</url><downloadPath>./download</downloadPath>"
                                                  "<http RETRY_CONNECT_TIMES=\"2\"/></rootconfig>");
    WriteTextFile(copy + "config/installed-updater", UpdaterFolder() + "\n");
    std::string package;
    {
        std::lock_guard lock(mutex_);
        package = package_;
    }
    // Half of the package is left in the installed updater's download folder. The resumed request
    // must ask from exactly that offset: for a package of 300 bytes, "bytes=150-".
    const std::size_t left = package.size() / 2;
    std::filesystem::create_directories(UpdaterPath("download"));
    WriteTextFile(UpdaterPath("download/pkg.zip"), package.substr(0, left));
    // The stored md5 matches the offer, so the partial file is kept, as in the "same digest" stale
    // case, rather than thrown away.
    WriteLocalProfile("<autoset>0</autoset><md5>" + PackageDigest() + "</md5>");
    // As at start-up, the folder the updater runs from is the current one.
    ScopedCurrentFolder inCopy(copy);
    Start(false, copy);
    view->reportTitles = true;

    Deliver(CheckResponse{Offer(PackageDigest())});

    ASSERT_TRUE(RunLoopUntil([&] { return view->ended; }, 30000)) << ::testing::PrintToString(workflow->InfoReason());
    EXPECT_EQ(RequestedRanges(), std::vector<std::string>{"bytes=" + std::to_string(left) + "-"});
    EXPECT_EQ(ReadTextFile(UpdaterPath("download/pkg.zip")), package);
    // The package is completed in the installed folder, while the report shows the setter ran in
    // the copy's own download/install folder.
    EXPECT_FALSE(std::filesystem::exists(copy + "download/pkg.zip"));
    EXPECT_EQ(Report(), "ran [-diffupdate] " + copy + "download/install\n");
}

// The suite's user asks for an update while the package waits downloaded: the waiting offer
// is the answer, shown at once; the check that follows changes nothing of it.
TEST_F(WorkflowPackageTest, ManualRequestShowsTheOfferThatWaitsDownloaded) {
    StartIn("1");
    Deliver(CheckResponse{Offer(PackageDigest())});
    ASSERT_TRUE(RunLoopUntil([&] { return workflow->Stage() == WorkflowStage::Downloaded; }, 30000));
    ASSERT_TRUE(RunLoopUntil([&] { return !view->windowCalls.empty(); }));
    // The records are cleared so that only what the manual request does is checked.
    view->routes.clear();
    view->windowCalls.clear();

    // A person's request while a package waits downloaded shows the offer page at once. The
    // following StartCheck leaves the stage at Downloaded.
    Deliver(CheckRequested{"M"});
    EXPECT_EQ(view->routes, std::vector<std::string>{"newver"}) << "no loading page: the offer is there";
    EXPECT_EQ(view->windowCalls, std::vector<std::string>{"show"}) << "shown even when the page was already there";
    workflow->StartCheck();
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Downloaded);

    workflow->OnUpdateChosen();
    ASSERT_TRUE(RunLoopUntil([&] { return view->ended; }, 30000));
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/packages/pkg.zip"}) << "the package came once";
    EXPECT_EQ(Report(), SetterRan("ran", "-diffupdate"));
}

TEST_F(WorkflowPackageTest, PackageNotMatchingItsDigestIsRemovedAndNeverRun) {
    StartIn("0");
    // The digest cannot match the package. After the download, the file and any unpacked folder
    // are removed, the setter never runs, and the flow stops on the info page without ending the
    // view.
    Deliver(CheckResponse{Offer("0123456789abcdef0123456789abcdef")});

    ASSERT_TRUE(WaitUntilSettled());
    EXPECT_EQ(view->LastRoute(), "info");
    EXPECT_EQ(workflow->InfoReason(), InfoReason{FailureReason::Download});
    EXPECT_FALSE(view->ended);
    EXPECT_FALSE(std::filesystem::exists(UpdaterPath("download/pkg.zip")));
    EXPECT_FALSE(std::filesystem::exists(UpdaterPath("download/install")));
    EXPECT_TRUE(Report().empty());
}

// With the vendor's key configured, only a package whose offered signature holds for it is
// unpacked; the digest alone, which travels with the offer, does not vouch for it. Without a
// key, signatures are not looked at.
// The offer's signed statement, as the answer carries it beside UpdateFile.
std::string StatementElement(const signing::OfferStatement& statement, const signing::PrivateKey& key) {
    // When signing fails, the element is empty, so the answer then carries no statement.
    const std::optional<signing::SignedStatement> carried = signing::SignStatement(statement, key);
    return carried ? "<OfferStatement Text=\"" + carried->text + "\" Signature=\"" + carried->signature + "\"/>" : "";
}

// With the vendor's keys configured, only what a statement of one of them vouches for is
// installed: the offer is refused before its download, a package that is not the statement's
// after it. Without keys, nothing of this is looked at.
TEST_F(WorkflowPackageTest, ConfiguredKeysLetOnlyWhatTheirStatementVouchesForThrough) {
    const signing::PrivateKey vendor = *signing::PrivateKey::Generate();
    const signing::PrivateKey older = *signing::PrivateKey::Generate();
    const signing::PrivateKey stranger = *signing::PrivateKey::Generate();
    const std::string vendorKey = signing::PublicKeyText(vendor.Public());
    // Closing and reopening the element here gives the config two publicKey elements once StartIn
    // wraps the text; the vendor's key comes second.
    const std::string bothKeys = signing::PublicKeyText(older.Public()) + "</publicKey><publicKey>" + vendorKey;
    const std::string original = PackageDigest();
    std::string package;
    {
        std::lock_guard lock(mutex_);
        package = package_;
    }
    signing::Sha256Stream digest;
    digest.Update(package);
    signing::OfferStatement statement;
    statement.version = "9.0";
    statement.fileName = "pkg.zip";
    statement.length = package.size();
    // The statement matches the served package in version, name, length and SHA-256. It expires an
    // hour from now, so only the cases that change a field break it.
    statement.sha256 = digest.HexDigest();
    statement.differential = true;
    statement.fromVersion = "3.1.0.7";  // the staged suite's
    statement.expires = static_cast<std::int64_t>(std::time(nullptr)) + 3600;
    // Each refusing case starts from a copy of the valid statement with one field changed, so that
    // field alone causes the refusal.
    auto changed = [&statement](auto change) {
        signing::OfferStatement made = statement;
        change(made);
        return made;
    };
    const std::string vouched = StatementElement(statement, vendor);
    // This signs the package bytes themselves, added as an UpdateFile attribute, apart from the
    // statement.
    const std::string signature = " Signature=\"" + signing::SignBytes(package, vendor) + "\"";
    struct KeyCase {
        const char* name;
        std::string publicKey;  // the element's text; "-" for no element
        std::string statement;  // the element beside UpdateFile
        std::string attributes; // more UpdateFile attributes
        std::string autoSet;
        std::string reason;     // empty when the package is installed
        bool downloaded;        // the refusal came after the download
    };
    // Cases that fail on the offer alone (no or foreign statement, wrong version, expiry,
    // installed version, unusable key) are refused before any request. Those whose mismatch shows
    // only in the bytes (SHA-256, package signature, length) are refused after the download.
    const KeyCase cases[] = {
        {"no key, no statement", "-", "", "", "0", "", true},
        {"no key, a statement of nothing", "-", "<OfferStatement Text=\"AAAA\" Signature=\"AAAA\"/>", "", "0", "", true},
        {"a statement of the key", vendorKey, vouched, "", "0", "", true},
        {"and the package's signature", vendorKey, vouched, signature, "0", "", true},
        {"key broken over lines", vendorKey.substr(0, 20) + "\n    " + vendorKey.substr(20), vouched, "", "0", "", true},
        {"the second of two keys", bothKeys, vouched, "", "0", "", true},
        {"no statement", vendorKey, "", signature, "0", "signature", false},
        {"a statement of another key", vendorKey, StatementElement(statement, stranger), "", "0", "signature", false},
        {"a statement of another version", vendorKey, StatementElement(changed([](auto& s) { s.version = "8.0"; }), vendor), "", "0", "signature", false},
        {"an expired statement", vendorKey, StatementElement(changed([](auto& s) { s.expires = 1000; }), vendor), "", "0", "signature", false},
        {"for another installed version", vendorKey, StatementElement(changed([](auto& s) { s.fromVersion = "3.0"; }), vendor), "", "0", "signature", false},
        {"key that is no key", "not a key", vouched, "", "0", "signature", false},
        {"empty key element", "", vouched, "", "0", "signature", false},
        {"a statement of other bytes", vendorKey, StatementElement(changed([](auto& s) { s.sha256 = std::string(64, '0'); }), vendor), "", "0", "signature", true},
        {"a package signature of other bytes", vendorKey, vouched, " Signature=\"" + signing::SignBytes(package + "x", vendor) + "\"", "0", "signature", true},
        {"download then ask, another length", vendorKey, StatementElement(changed([](auto& s) { s.length += 1; }), vendor), "", "1", "signature", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(UpdaterPath("download"));
        std::filesystem::remove(report_);
        const std::size_t requestsBefore = RequestedPaths().size();
        // "-" leaves the config without a key, so statements are not looked at; an empty string
        // still writes an empty element.
        moreConfig_ = c.publicKey == "-" ? "" : "<publicKey>" + c.publicKey + "</publicKey>";
        StartIn(c.autoSet);
        std::string answer = Offer(original, "pkg.zip", "5", "/packages", c.attributes);
        // The statement is placed just before the offer's Description element, beside UpdateFile.
        answer.insert(answer.find("<Description>"), c.statement);
        Deliver(CheckResponse{answer});
        if (c.reason.empty()) {
            ASSERT_TRUE(RunLoopUntil([&] { return view->ended; }, 30000));
            EXPECT_EQ(Report(), SetterRan("ran", "-diffupdate"));
        } else {
            ASSERT_TRUE(WaitUntilSettled());
            EXPECT_EQ(workflow->Stage(), WorkflowStage::Failed);
            EXPECT_EQ(workflow->InfoReason(), InfoReason{FailureReason::Signature});
            EXPECT_EQ(view->LastRoute(), "info");
            // The request count grows only when the package was fetched, which tells a refusal of
            // the offer from a refusal of the downloaded bytes.
            EXPECT_EQ(RequestedPaths().size() > requestsBefore, c.downloaded) << "offers are refused before their download";
            EXPECT_FALSE(std::filesystem::exists(UpdaterPath("download/pkg.zip"))) << "the refused package is removed";
            EXPECT_FALSE(std::filesystem::exists(UpdaterPath("download/install")));
            EXPECT_TRUE(Report().empty());
        }
        Stop();
    }
}

TEST_F(WorkflowPackageTest, DigestInAnyLetterCaseIsAccepted) {
    StartIn("0");
    std::string upper = PackageDigest();
    // The offered MD5 is upper-cased, yet the package verifies and installs.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    Deliver(CheckResponse{Offer(upper)});
    ASSERT_TRUE(RunLoopUntil([&] { return view->ended; }, 30000));
    EXPECT_FALSE(Report().empty());
}

// Whatever else lies in the download folder, the package that was downloaded and verified
// is the one unpacked.
TEST_F(WorkflowPackageTest, UnpacksThePackageItDownloadedNotAnotherArchive) {
    const std::string other = suite / "other.zip";
    ASSERT_TRUE(WriteZip(other, {FileItem("install/install.exe", SetterScript("stranger"), 0755)}));
    std::filesystem::create_directories(UpdaterPath("download"));
    // A foreign archive with its own setter lies in the download folder beforehand. The report
    // must show only "ran", so the stranger's setter never ran.
    std::filesystem::copy_file(other, UpdaterPath("download/a-first.zip"));
    StartIn("0");
    Deliver(CheckResponse{Offer(PackageDigest())});

    ASSERT_TRUE(RunLoopUntil([&] { return view->ended; }, 30000));
    EXPECT_EQ(Report(), SetterRan("ran", "-diffupdate"));
}

// A package that cannot be unpacked or installed ends on the info page with its reason: the
// install never shows 100 and the automatic mode does not end as if all went well.
TEST_F(WorkflowPackageTest, BadPackagesEndOnTheInfoPageWithTheirReason) {
    struct BadPackageCase {
        const char* name;
        std::vector<ZipItem> items;  // empty with `notAZip`
        bool notAZip;
        std::string reason;
        std::string report;
    };
    const BadPackageCase cases[] = {
        {"not a zip", {}, true, "unpack", ""},
        {"empty archive", {}, false, "unpack", ""},
        {"no setter inside", {FileItem("readme.txt", "hello")}, false, "install", ""},
        {"setter that fails", {FileItem("install/install.exe", SetterScript("failed", 3), 0755)}, false, "install",
         "failed [-diffupdate] "},
        {"setter that cannot start", {FileItem("install/install.exe", "\x7f" "ELF broken", 0755)}, false, "install", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(UpdaterPath("download"));
        std::filesystem::remove(report_);
        if (c.notAZip) {
            // The served bytes and their digest agree, so these cases get past verification and
            // fail only at unpacking or installing.
            SetPackageBytes("this is not an archive");
        } else {
            UsePackage(c.items);
        }
        StartIn("0");
        Deliver(CheckResponse{Offer(PackageDigest())});

        ASSERT_TRUE(WaitUntilSettled());
        EXPECT_EQ(workflow->Stage(), WorkflowStage::Failed);
        EXPECT_FALSE(view->ended) << "no end as if the update had worked";
        EXPECT_EQ(view->LastRoute(), "info");
        EXPECT_FALSE(view->Called("install 100"));
        // The reason can reach the view after the stage turns Failed, so the test waits for it
        // before asserting.
        RunLoopUntil([&] { return view->LastCall() == "reason " + c.reason; }, 2000);
        EXPECT_EQ(view->LastCall(), "reason " + c.reason);
        // Only a prefix is compared because the report line ends with the folder. When the
        // expected report is empty, any report passes.
        EXPECT_EQ(Report().substr(0, c.report.size()), c.report);
        // This wait is expected to time out: at no point in it may the unpack or install timer
        // run.
        EXPECT_FALSE(RunLoopUntil([&] { return workflow->IsTimerRunning(kUnpackTimer) ||
                                               workflow->IsTimerRunning(kInstallTimer); }, 300))
            << "the stage timers stop with the failure";
        Stop();
    }
}

TEST_F(WorkflowPackageTest, StalePackageOfAnotherOfferIsThrownAway) {
    struct StaleCase {
        const char* name;
        std::string storedDigest;
        std::string offeredDigest;
        bool kept;
    };
    // The stored digest must equal the offered one exactly; differing only in letter case still
    // clears the folder, unlike verification in DigestInAnyLetterCaseIsAccepted.
    const StaleCase cases[] = {
        {"stored digest differs", "0123", "", false},
        {"differs only in case", "ABC", "abc", false},
        {"same digest", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty offeredDigest means the package's real digest, and an empty storedDigest stores
        // that same value.
        const std::string offered = c.offeredDigest.empty() ? PackageDigest() : c.offeredDigest;
        std::filesystem::create_directories(UpdaterPath("download"));
        WriteTextFile(UpdaterPath("download/other.bin"), "left from before");
        StartIn("2", c.storedDigest.empty() ? offered : c.storedDigest);
        Deliver(CheckResponse{Offer(offered)});
        workflow->OnUpdateChosen();
        ASSERT_TRUE(RunLoopUntil([&] { return workflow->Stage() != WorkflowStage::Offered; }));
        EXPECT_EQ(std::filesystem::exists(UpdaterPath("download/other.bin")), c.kept);
        // The new digest is recorded as soon as the download starts, whether or not the old folder
        // was kept.
        EXPECT_EQ(SavedProfileValue("md5"), offered) << "recorded when the download starts";
        // The transfer writes into the folder from its own thread: let it end before the folder goes.
        ASSERT_TRUE(WaitUntilSettled());
        Stop();
        std::filesystem::remove_all(UpdaterPath("download"));
    }
}

TEST_F(WorkflowPackageTest, DownloadAddressEndsWithOneSlashBeforeTheName) {
    StartIn("2");
    // A folder URL ending with "/" still gets its "/" before the name.
    Deliver(CheckResponse{Offer(PackageDigest(), "pkg.zip", "5", "/packages/")});
    workflow->OnUpdateChosen();
    ASSERT_TRUE(WaitUntilSettled());
    ASSERT_FALSE(RequestedPaths().empty());
    EXPECT_EQ(RequestedPaths().front(), "/packages//pkg.zip");
    EXPECT_EQ(workflow->InfoReason(), InfoReason{FailureReason::Download}) << "404: a failed download";
}

TEST_F(WorkflowPackageTest, OfferWithoutAUsablePackageNameEndsOnTheDownloadFailure) {
    // An empty name, a name climbing out of the folder, and ".." are refused before any request is
    // made, and nothing is written beside the updater.
    for (const std::string fileName : {"", "../evil.zip", ".."}) {
        SCOPED_TRACE(fileName);
        StartIn("2");
        Deliver(CheckResponse{Offer(PackageDigest(), fileName)});
        workflow->OnUpdateChosen();
        ASSERT_TRUE(RunLoopUntil([&] { return workflow->Stage() == WorkflowStage::Failed; }));
        EXPECT_EQ(workflow->InfoReason(), InfoReason{FailureReason::Download});
        EXPECT_EQ(view->LastRoute(), "info");
        Stop();
    }
    EXPECT_TRUE(RequestedPaths().empty());
    EXPECT_FALSE(std::filesystem::exists(suite / "VeskerUpdate/evil.zip"));
}

// Names and versions come from the server: traced, their line ends are escaped, so no line of
// the trace is the server's own.
TEST_F(WorkflowPackageTest, TheOffersTextsCannotForgeATraceLine) {
    StartIn("2");
    testing::internal::CaptureStderr();
    // The version and file name carry XML character references for line breaks and a tab, so the
    // parsed texts contain real control characters.
    Deliver(CheckResponse{OfferResponse("Version=\"9.0&#10;#Dudu#forged version\" Size=\"5\" "
                                        "Filename=\"x\\&#9;&#13;&#10;#Dudu#forged name/pkg.zip\" URL=\"" +
                                        server_.Url("/packages") + "\"")});
    workflow->OnUpdateChosen();
    const bool failed = RunLoopUntil([&] { return workflow->Stage() == WorkflowStage::Failed; });
    // The trace is flushed before stderr is read so that every traced line is captured.
    platform::FlushTrace();
    const std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed);
    // The refused name is traced on one line, with the backslash doubled and the tab, carriage
    // return and line feed written as escapes.
    EXPECT_NE(trace.find(R"(#Dudu#package name refused: 'x\\\t\r\n#Dudu#forged name/pkg.zip')" "\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("\n#Dudu#forged"), std::string::npos) << trace;
    // Neither after a line break nor at the very start of the trace does the injected text begin a
    // line.
    EXPECT_NE(trace.rfind("#Dudu#forged", 0), 0u) << trace;
}

// While the offer is acted on, nothing starts it a second time: no new check answer, suite
// request, update click or "download" page.
TEST_F(WorkflowPackageTest, WhileTheOfferIsActedOnNothingStartsItAgain) {
    // The hold keeps the /slow transfer under way, so the later events all arrive while the stage
    // is Downloading.
    holdSlowPackage_ = true;
    StartIn("2");
    Deliver(CheckResponse{Offer("", "pkg.zip", "5", "/slow")});
    workflow->OnUpdateChosen();
    // A second choice right after the first must not start a second download.
    workflow->OnUpdateChosen();
    ASSERT_TRUE(RunLoopUntil([&] { return !RequestedPaths().empty(); }));
    ASSERT_EQ(workflow->Stage(), WorkflowStage::Downloading);
    const auto routesBefore = view->routes;

    Deliver(CheckRequested{"M"});
    Deliver(CheckResponse{Offer("", "pkg.zip", "5", "/slow")});
    Deliver(Failure{FailureReason::Post});
    workflow->OnPageShown("download");
    workflow->OnUpdateChosen();
    workflow->StartCheck();
    // A manual request, a new check answer, a failure event, the download page being shown again,
    // another choice and a check all leave the pages and the stage as they were.
    EXPECT_EQ(view->routes, routesBefore) << "no offer, loading or info page in the middle of the transfer";
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Downloading);

    holdSlowPackage_ = false;
    ASSERT_TRUE(WaitUntilSettled());
    EXPECT_EQ(workflow->Stage(), WorkflowStage::Finished);
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/slow/pkg.zip"});
    EXPECT_EQ(Report(), SetterRan("ran", "-diffupdate")) << "installed once";

    // Nor does the same offer install again once it is done.
    workflow->OnPageShown("download");
    workflow->OnUpdateChosen();
    EXPECT_FALSE(RunLoopUntil([&] { return RequestedPaths().size() > 1; }, 500));
    EXPECT_EQ(Report(), SetterRan("ran", "-diffupdate"));
}

}  // namespace
}  // namespace vesker::test
