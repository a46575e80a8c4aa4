// Hostile offers, answers and packages against the built updater as a real process, headless,
// in a staged suite: offers naming other schemes than http and https and redirects to them,
// check answers of any size, zip bombs unpacked onto a small tmpfs, and ZIP64 packages of
// other tools. The check answers come from a hand-made server on 127.0.0.1, the packages from
// the reference update server.
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/connection_counter.h"
#include "integration/one_package_server.h"
#include "integration/setter_package.h"
#include "integration/staged_suite.h"
#include "net/local_http_server.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"
#include "support/small_disk.h"
#include "support/test_certificates.h"
#include "update/script_zip.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ConnectionCounter;
using test::kOfferedPackageName;
using test::ServerProcess;
using test::StagedSuite;

constexpr std::size_t kAnswerBound = 1024 * 1024;

// An offer of 3.2.0.0 whose package lies at `folderUrl` + "/" + kOfferedPackageName, padded with an
// XML comment to `length` bytes when that is longer.
std::string OfferAnswer(const std::string& folderUrl, std::size_t length = 0) {
    const std::string head = "<updateresponse><UpdateFile Version=\"3.2.0.0\" Size=\"5\" Filename=\"" +
                             std::string(kOfferedPackageName) + "\" URL=\"" + folderUrl + "\"/><!--";
    const std::string tail = "--></updateresponse>";
    const std::size_t padding = length > head.size() + tail.size() ? length - head.size() - tail.size() : 0;
    return head + std::string(padding, ' ') + tail;
}

// The largest resident size the process has had, in bytes; 0 when it cannot be read.
std::size_t PeakResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

class HostileInputTest : public test::OnePackageServerTest {
protected:
    // Stages a suite whose check goes to `checkUrl`, in the automatic mode with offers in place.
    void Stage(const std::string& checkUrl) { OnePackageServerTest::Stage({.checkUrl = checkUrl}); }
    void Start() { StartUpdater(); }
    void ExpectShownFailure(const std::string& reason) {
        EXPECT_TRUE(WaitForTrace("#Dudu#script showInfo('error','" + reason + "')")) << suite_->Trace();
        EXPECT_TRUE(suite_->SetterReports().empty()) << suite_->Trace();
    }

    // The reference server offers 3.2.0.0 as the archive that make_zip.py makes of `kind` with
    // the suite's setter added first.
    test::ScriptZipResult ServeScriptZip(const std::string& kind, double mib) {
        test::WriteTextFile(packages_ / "setter", test::SetterItem().content);
        const test::ScriptZipResult made =
            test::MakeScriptZip({kind, mib, {{"install/install.exe", packages_ / "setter"}}}, PackagePath());
        if (made == test::ScriptZipResult::Made) ServeFile(PackagePath());
        return made;
    }
};

// An offer whose package address names another scheme ends on the download failure, and the
// local service it names is never connected to; a file:// address is never read.
TEST_F(HostileInputTest, OfferOfAnotherSchemeEndsOnTheDownloadFailureWithoutAConnection) {
    ConnectionCounter service;
    const std::string place = "127.0.0.1:" + std::to_string(service.Port());
    fs::create_directory(packages_ / "secret");
    test::WriteTextFile(packages_ / (std::string("secret/") + kOfferedPackageName), "not to be read");
    const std::string folders[] = {
        "gopher://" + place + "/_FLUSHALL%0D%0A", "dict://" + place + "/info", "ftp://" + place + "/packages",
        "telnet://" + place,  "smtp://" + place,  "ldap://" + place + "/dc=x", "scp://" + place + "/x",
        "file://" + (packages_ / "secret"),
    };
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        test::LocalHttpServer check([&folder](httplib::Server& server) {
            server.Post(".*", [&folder](const httplib::Request&, httplib::Response& response) {
                response.set_content(OfferAnswer(folder), "text/xml");
            });
        });
        Stage(check.Url("/update"));
        Start();
        ExpectShownFailure("download");
        EXPECT_EQ(service.Connections(), 0);
        const fs::path package = suite_->DownloadFolder() / kOfferedPackageName;
        EXPECT_TRUE(!fs::exists(package) || fs::file_size(package) == 0) << test::ReadTextFile(package);
        StopUpdater();
    }
}

// Redirects are followed to http and https only: a check or a package redirected to a local
// service (by ftp, which libcurl would follow on its own) ends on its failure without a
// connection there.
TEST_F(HostileInputTest, RedirectToAnotherSchemeIsNotFollowed) {
    ConnectionCounter service;
    const std::string target = "ftp://127.0.0.1:" + std::to_string(service.Port()) + "/packages";
    const struct {
        const char* name;
        const char* checkPath;
        const char* reason;
    } cases[] = {{"check redirected", "/moved", "post"}, {"package redirected", "/update", "download"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int port = 0;
        test::LocalHttpServer server([&](httplib::Server& routes) {
            routes.Post("/update", [&port](const httplib::Request&, httplib::Response& response) {
                response.set_content(OfferAnswer("http://127.0.0.1:" + std::to_string(port) + "/packages"), "text/xml");
            });
            routes.Post("/moved", [&target](const httplib::Request&, httplib::Response& response) {
                response.set_redirect(target, 307);
            });
            routes.Get("/packages/.*", [&target](const httplib::Request&, httplib::Response& response) {
                response.set_redirect(target, 302);
            });
        });
        port = server.Port();
        Stage(server.Url(c.checkPath));
        Start();
        ExpectShownFailure(c.reason);
        EXPECT_EQ(service.Connections(), 0);
        StopUpdater();
    }
}

// A transfer that began on https goes on over https alone: a check or a package that an https
// server sends on to plain http ends on its failure without a request in the clear, while a
// redirect from https to https is followed as before.
TEST_F(HostileInputTest, RedirectFromHttpsToHttpIsNotFollowed) {
    const test::TestCertificates certificates = test::MakeTestCertificates(packages_.Path() / "tls");
    ASSERT_TRUE(test::WriteZip(PackagePath(), {test::SetterItem()}));
    const std::vector<std::string> tls = {"--tls-cert", certificates.serverCert, "--tls-key", certificates.serverKey};
    auto referenceServer = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"--port", "0", "--package", PackagePath(), "--version", "3.2.0.0"};
        arguments.insert(arguments.end(), tls.begin(), tls.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<ServerProcess>(VESKER_UPDATE_SERVER_PATH, arguments);
    };
    const std::unique_ptr<ServerProcess> genuine = referenceServer({});
    std::atomic<int> clearRequests{0};
    std::string offeredFolder;
    test::LocalHttpServer clear([&](httplib::Server& routes) {
        routes.Post("/offer", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(OfferAnswer(offeredFolder), "text/xml");
        });
        routes.Post("/update", [&](const httplib::Request&, httplib::Response& response) {
            ++clearRequests;
            response.set_content(OfferAnswer(genuine->BaseUrl() + "/packages"), "text/xml");
        });
        routes.Get("/packages/.*", [&](const httplib::Request&, httplib::Response& response) {
            ++clearRequests;
            response.status = 404;
        });
    });
    const std::unique_ptr<ServerProcess> toClear = referenceServer({"--redirect", clear.Url("")});
    const std::unique_ptr<ServerProcess> toHttps = referenceServer({"--redirect", genuine->BaseUrl()});
    const struct {
        const char* name;
        std::string checkUrl;
        std::string packageFolder;  // the folder the offer of /offer names
        const char* reason;         // empty: installed
    } cases[] = {
        {"check sent on to http", toClear->BaseUrl() + "/update", "", "post"},
        {"package sent on to http", clear.Url("/offer"), toClear->BaseUrl() + "/packages", "download"},
        {"package sent on to https", clear.Url("/offer"), toHttps->BaseUrl() + "/packages", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offeredFolder = c.packageFolder;
        suite_ = std::make_unique<StagedSuite>(test::SuiteSettings{
            .checkUrl = c.checkUrl,
            .httpAttributes = "CONNECT_TIMEOUT=\"30\" RETRY_CONNECT_TIMES=\"3\" LOG=\"0\" CA_FILE=\"" + certificates.caFile + "\""});
        Start();
        if (*c.reason != '\0') {
            ExpectShownFailure(c.reason);
        } else {
            EXPECT_TRUE(test::WaitUntil([&] { return suite_->SetterReports().size() == 1; }, kDeadline)) << suite_->Trace();
        }
        EXPECT_EQ(clearRequests.load(), 0);
        StopUpdater();
    }
}

// A check answer of up to 1 MiB is read; a longer one is a failed check, whether its length is
// announced or not, and the updater never holds it whole.
TEST_F(HostileInputTest, CheckAnswerIsBoundedToOneMebibyte) {
    constexpr std::size_t kHugeAnswer = 200 * 1024 * 1024;
    const struct {
        const char* name;
        std::size_t length;
        bool chunked;
        const char* outcome;
    } cases[] = {
        {"exactly the bound", kAnswerBound, false, "#Dudu#have new version"},
        {"one byte more", kAnswerBound + 1, false, "#Dudu#script showInfo('error','post')"},
        {"200 MiB without a length", kHugeAnswer, true, "#Dudu#script showInfo('error','post')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = OfferAnswer("http://127.0.0.1:9/packages", c.chunked ? 0 : c.length);
        test::LocalHttpServer check([&](httplib::Server& server) {
            server.Post(".*", [&](const httplib::Request&, httplib::Response& response) {
                if (!c.chunked) {
                    response.set_content(answer, "text/xml");
                    return;
                }
                response.set_chunked_content_provider("text/xml", [&, sent = std::size_t{0}](std::size_t,
                                                                                           httplib::DataSink& sink) mutable {
                    static const std::string piece(256 * 1024, ' ');
                    if (sent >= c.length) {
                        sink.done();
                        return true;
                    }
                    sent += piece.size();
                    return sink.write(piece.data(), piece.size());
                });
            });
        });
        Stage(check.Url("/update"));
        Start();
        EXPECT_TRUE(WaitForTrace(c.outcome)) << suite_->Trace();
        if (c.chunked) {
            EXPECT_LT(PeakResidentBytes(updater_->Pid()), 100u * 1024 * 1024);
        }
        StopUpdater();
    }
}

// A zip bomb with the suite's setter (64 MiB of zeros recorded as 1 MiB), downloaded and unpacked
// onto a tmpfs of 16 MiB, ends on the unpack failure: the setter never runs and the disk holds
// little more than the package. The unpack's tests hold the whole table of zip bombs.
TEST_F(HostileInputTest, ZipBombEndsOnTheUnpackFailure) {
    ASSERT_EQ(ServeScriptZip("zeros-recorded-1mib", 64), test::ScriptZipResult::Made);
    Stage(server_->BaseUrl() + "/update");
    test::SmallDisk disk(suite_->DownloadFolder(), 16);
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error;
    Start();
    ExpectShownFailure("unpack");
    EXPECT_TRUE(TraceHas("#Dudu#unzip stopped")) << suite_->Trace();
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(disk.path)) names.push_back(item.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{kOfferedPackageName});
    EXPECT_LT(disk.UsedBytes(), 2u * 1024 * 1024);
}

// ZIP64 packages from Info-ZIP zip -fz and Python's zipfile, and one with every size and offset
// in ZIP64 fields, are installed like any other.
TEST_F(HostileInputTest, Zip64PackagesAreInstalled) {
    for (const char* kind : {"zip64-infozip", "zip64-python", "zip64-full"}) {
        SCOPED_TRACE(kind);
        const test::ScriptZipResult made = ServeScriptZip(kind, 0.5);
        if (made == test::ScriptZipResult::ToolMissing) {
            ADD_FAILURE() << kind << ": zip(1) is missing (scripts/install-deps.sh installs it)";
            continue;
        }
        ASSERT_EQ(made, test::ScriptZipResult::Made);
        Stage(server_->BaseUrl() + "/update");
        Start();
        const std::optional<int> status = updater_->WaitForExit(kDeadline);
        ASSERT_TRUE(status) << "the update did not end; trace:\n" << suite_->Trace();
        EXPECT_TRUE(test::ExitedWithZero(status)) << suite_->Trace();
        EXPECT_EQ(suite_->SetterReports().size(), 1u) << suite_->Trace();
        EXPECT_EQ(fs::file_size(suite_->DownloadFolder() / "data/payload.bin"), 512u * 1024);
        updater_.reset();
    }
}

}  // namespace
}  // namespace vesker
