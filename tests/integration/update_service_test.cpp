// The update service as a real process answering from a catalogue that vesker-release keeps,
// changed while the service runs.
#include <sys/wait.h>
#include <tinyxml2.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/field_store_open.h"
#include "support/child_process.h"
#include "signing/offer_statement.h"
#include "signing/signing_keys.h"
#include "support/scratch_folder.h"
#include "support/server_process.h"

namespace vesker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadTextFile;
using test::WriteTextFile;

// What a check was answered with: the offered version and the UpdateFile element's attributes
// that matter here, or "nothing".
struct Answer {
    // The default "nothing" is what every check without an UpdateFile element reports, so tests
    // compare against it to mean that no update was offered.
    std::string version = "nothing";
    // These hold the UpdateFile attributes as text; a missing attribute becomes an empty string,
    // not "nothing".
    std::string size, fileName, url, kitty;
    // This is true only when the response root also has an OfferStatement child beside UpdateFile.
    bool statement = false;
};

// The UTC day `daysAgo` days before today, YYYY-MM-DD.
std::string UtcDay(int daysAgo) {
    // The day offset is turned into seconds and subtracted from now; daysAgo 40 takes 40 × 86400 =
    // 3,456,000 seconds off.
    const std::time_t moment = std::time(nullptr) - static_cast<std::time_t>(daysAgo) * 24 * 3600;
    std::tm parts{};
    // gmtime_r splits the moment in UTC, so the day does not depend on the local time zone.
    gmtime_r(&moment, &parts);
    // "%Y-%m-%d" writes 10 characters plus the terminator, which fits in 16.
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &parts);
    return day;
}

// Each test gets its own scratch folder, holding a fresh catalogue and a freshly generated signing
// key. Services and release-tool runs all point at that catalogue.
class UpdateServiceTest : public testing::Test {
protected:
    UpdateServiceTest() {
        // The generated key is kept in key_ and also written to keyFile_, so the release tool can
        // sign with it through --key.
        key_ = *signing::PrivateKey::Generate();
        std::string error;
        // EXPECT is used here so a failed write is recorded with the error text while construction
        // goes on.
        EXPECT_TRUE(signing::WritePrivateKeyFile(keyFile_, key_, error)) << error;
        // A failing ASSERT inside Release returns only from Release, so the constructor still
        // completes and the test runs against whatever catalogue exists.
        Release({"init", catalogue_});
    }

    // Every run writes to the same release-output.txt, overwriting the last one; Listed reads the
    // listing from that file.
    void Release(const std::vector<std::string>& arguments) {
        const std::string output = scratch_ / "release-output.txt";
        test::ChildProcess tool(VESKER_RELEASE_TOOL_PATH, arguments, test::EnvironmentWith({}, {}), output);
        // The tool gets 60 s to exit with status zero; otherwise its captured output is shown with
        // the failure.
        ASSERT_TRUE(test::ExitedWithZero(tool.WaitForExit(60s))) << ReadTextFile(output);
    }
    // The file is `bytes` copies of one letter chosen by size. For example, 40 × 1024 = 40960 and
    // 40960 % 26 = 10 gives 'k', while 8192 % 26 = 2 gives 'c'.
    std::string Package(const std::string& name, std::size_t bytes) {
        const std::string path = scratch_ / name;
        WriteTextFile(path, std::string(bytes, static_cast<char>('a' + bytes % 26)));
        return path;
    }
    // The package is named vesker-<version>.zip and is 40 KiB. Later tests depend on that name,
    // both as the offered Filename and when reading the file back from scratch_. Extra flags such
    // as --channel or --rollout go after the fixed arguments.
    void AddRelease(const std::string& version, std::vector<std::string> more) {
        std::vector<std::string> arguments = {"add", catalogue_, "--version", version, "--package",
                                              Package("vesker-" + version + ".zip", 40 * 1024), "--key", keyFile_};
        arguments.insert(arguments.end(), more.begin(), more.end());
        Release(arguments);
    }

    Answer Check(const test::ServerProcess& service, const std::string& clientId, const std::string& version,
                 const std::string& channel, const httplib::Headers& headers = {}) {
        httplib::Client client(service.BaseUrl());
        // The client id, installed version and channel go into the clientinfo elements unescaped.
        // The channel travels in extendParam.
        const std::string body = "<?xml version=\"1.0\"?><clientinfo><softwareversion>" + version +
                                 "</softwareversion><unsignedid>" + clientId + "</unsignedid><extendParam>" + channel +
                                 "</extendParam></clientinfo>";
        const auto result = client.Post("/update", headers, body, "text/xml");
        Answer answer;
        // A missing or non-200 response records a failure and returns the default answer, whose
        // version is "nothing".
        if (!result || result->status != 200) {
            ADD_FAILURE() << "the check was not answered";
            return answer;
        }
        tinyxml2::XMLDocument document;
        document.Parse(result->body.c_str());
        const tinyxml2::XMLElement* root = document.RootElement();
        // The root is null when the body did not parse. A root without UpdateFile means no offer.
        const tinyxml2::XMLElement* file = root != nullptr ? root->FirstChildElement("UpdateFile") : nullptr;
        if (file == nullptr) return answer;
        // Attribute returns null for an absent attribute, which is mapped to "" before
        // constructing the string.
        auto attribute = [file](const char* name) { return std::string(file->Attribute(name) ? file->Attribute(name) : ""); };
        answer.version = attribute("Version");
        answer.size = attribute("Size");
        answer.fileName = attribute("Filename");
        answer.url = attribute("URL");
        answer.kitty = attribute("kitty");
        answer.statement = root->FirstChildElement("OfferStatement") != nullptr;
        return answer;
    }

    // Posts an update outcome of `clientId` for 3.2.0.0 as an updater does; the answer's status.
    int PostOutcome(const test::ServerProcess& service, const std::string& clientId, const std::string& outcome) {
        httplib::Client client(service.BaseUrl());
        const std::string body = "{\"clientId\":\"" + clientId +
                                 "\",\"installedVersion\":\"3.1.0.7\",\"offeredVersion\":\"3.2.0.0\","
                                 "\"channel\":\"stable\",\"packageType\":\"full\",\"outcome\":\"" + outcome +
                                 "\",\"setterExitCode\":0,\"bytesDownloaded\":4096,\"resumed\":false,"
                                 "\"stageSeconds\":{\"download\":1.5}}";
        const auto result = client.Post("/report", body, "application/json");
        return result ? result->status : -1;
    }
    // The listing is rerun on each call, so it reflects the catalogue as the service last changed
    // it.
    std::string Listed() {
        Release({"list", catalogue_});
        return ReadTextFile(scratch_ / "release-output.txt");
    }

    // scratch_ must stay declared first, because catalogue_ and keyFile_ are built from it in
    // declaration order.
    test::ScratchFolder scratch_;
    std::string catalogue_ = scratch_ / "catalogue";
    std::string keyFile_ = scratch_ / "vendor.key";
    signing::PrivateKey key_;
};

TEST_F(UpdateServiceTest, ChecksAreAnsweredFromTheCatalogueAsItChanges) {
    AddRelease("3.2.0.0", {"--channel", "stable", "--rollout", "100"});
    AddRelease("3.3.0.0", {"--channel", "beta", "--critical", "--rollout", "100"});
    Release({"add-diff", catalogue_, "--version", "3.2.0.0", "--from", "3.1.0.7", "--package",
             Package("vesker-3.2-diff.zip", 8 * 1024), "--key", keyFile_});
    // The service starts only after the catalogue is filled. Every later change is made by the
    // release tool while the service keeps running.
    test::ServerProcess service(VESKER_UPDATE_SERVER_PATH, {"--port", "0", "--releases", catalogue_});

    const Answer full = Check(service, "a", "3.0", "stable");
    EXPECT_EQ(full.version, "3.2.0.0");
    EXPECT_EQ(full.size, "20") << "a full package says so by its Size";
    EXPECT_TRUE(full.statement);
    EXPECT_EQ(full.url, service.BaseUrl() + "/packages/3.2.0.0");
    const Answer differential = Check(service, "a", "3.1.0.7", "stable");
    EXPECT_EQ(differential.fileName, "vesker-3.2-diff.zip");
    EXPECT_EQ(differential.size, "1");
    EXPECT_EQ(differential.url, service.BaseUrl() + "/packages/3.2.0.0/from-3.1.0.7");
    EXPECT_EQ(Check(service, "a", "3.1.0.6", "stable").fileName, "vesker-3.2.0.0.zip") << "only for its exact version";
    const Answer beta = Check(service, "a", "3.0", "beta");
    EXPECT_EQ(beta.version, "3.3.0.0") << "channels are kept apart";
    EXPECT_EQ(beta.kitty, "1") << "a critical release insists";

    // There is no wait between the halt and the check, so the service must see the changed
    // catalogue by the very next request.
    Release({"halt", catalogue_, "3.3.0.0", "--reason", "installs fail"});
    EXPECT_EQ(Check(service, "a", "3.0", "beta").version, "nothing") << "a halt holds at the next check";
    EXPECT_EQ(Check(service, "a", "3.0", "beta", {{"X-Vesker-Interactive", "1"}}).version, "nothing")
        << "also for a person who asked";
    Release({"resume", catalogue_, "3.3.0.0"});
    EXPECT_EQ(Check(service, "a", "3.0", "beta").version, "3.3.0.0");

    // At rollout 0 an automatic check gets nothing, while the interactive header overrides the
    // percentage. It does not override a halt, as the check after the halt above shows.
    Release({"rollout", catalogue_, "3.3.0.0", "0"});
    EXPECT_EQ(Check(service, "a", "3.0", "beta").version, "nothing");
    EXPECT_EQ(Check(service, "a", "3.0", "beta", {{"X-Vesker-Interactive", "1"}}).version, "3.3.0.0")
        << "a person who asked is offered the release whatever its percentage";
    EXPECT_EQ(Check(service, "a", "3.0", "beta", {{"X-Vesker-Target-Prefix", "3.2."}}).version, "nothing")
        << "nothing outside the administrator's release line";
}

// Checks and outcomes land in the store beside the catalogue, under the clients' keyed hashes;
// a release whose updates fail beyond the rule halts itself, and a resume counts afresh.
TEST_F(UpdateServiceTest, FailedUpdatesHaltTheirReleaseAndAResumeCountsAfresh) {
    // This release is added without --channel, yet the checks on "stable" below expect it to be
    // offered.
    AddRelease("3.2.0.0", {"--rollout", "100"});
    {
        test::ServerProcess service(VESKER_UPDATE_SERVER_PATH,
                                    {"--port", "0", "--releases", catalogue_, "--halt-when", "20%/10"});
        for (const char* client : {"client-a", "client-b", "client-c"})
            EXPECT_EQ(Check(service, client, "3.1.0.7", "stable").version, "3.2.0.0");
        EXPECT_EQ(Check(service, "client-d", "3.2.0.0", "stable").version, "nothing");
        // The rejected outcome is not counted; installed still totals 8 below.
        EXPECT_EQ(PostOutcome(service, "client-a", "Not A Word"), 400);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(PostOutcome(service, "client-a", "installed"), 204);
        EXPECT_EQ(PostOutcome(service, "client-b", "download"), 204);
        // Here 8 installed plus 1 failed download makes 9 outcomes, below the 10 needed. WaitUntil
        // returning false means no halt appeared within 3 s.
        EXPECT_FALSE(test::WaitUntil([&] { return Check(service, "client-a", "3.1.0.7", "stable").version == "nothing"; }, 3s))
            << "1 failed of 9: fewer than 10 outcomes do not halt";
        EXPECT_EQ(PostOutcome(service, "client-c", "install"), 204);  // 2 of 10: 20 %
        EXPECT_TRUE(test::WaitUntil([&] { return Check(service, "client-a", "3.1.0.7", "stable").version == "nothing"; }, 10s));
        EXPECT_NE(Listed().find("halted by the service: 2 of 10 updates failed (20.0%"), std::string::npos) << Listed();

        Release({"resume", catalogue_, "3.2.0.0"});
        EXPECT_EQ(Check(service, "client-a", "3.1.0.7", "stable").version, "3.2.0.0");
        // After the resume the count starts over, so 1 failure of 1 outcome is below the minimum
        // of 10.
        EXPECT_EQ(PostOutcome(service, "client-c", "install"), 204);
        EXPECT_FALSE(test::WaitUntil([&] { return Check(service, "client-a", "3.1.0.7", "stable").version == "nothing"; }, 3s))
            << "the outcomes before the resume no longer count";
    }
    std::string error;
    // The service has exited at the end of the block above, and the store beside the catalogue is
    // opened directly.
    std::optional<service::FieldStorage> storage = service::OpenFieldStore(catalogue_ + "/data", std::nullopt, error);
    ASSERT_TRUE(storage) << error;
    const service::FieldReport report = storage->store->Report("2000-01-01", "2100-01-01");
    ASSERT_EQ(report.releases.size(), 1u);
    const service::ReleaseFigures& figures = report.releases[0];
    EXPECT_EQ(figures.version, "3.2.0.0");
    // Both checked and offered are 3 (clients a, b and c), although client-a checked many more
    // times inside the WaitUntil loops and client-d was offered nothing.
    EXPECT_EQ(figures.checked, 3u);
    EXPECT_EQ(figures.offered, 3u);
    EXPECT_EQ(figures.installed, 8u);
    // The two install failures span the resume: one came before the halt and one after. The report
    // counts both.
    EXPECT_EQ(figures.failedByReason, (std::map<std::string, std::uint64_t>{{"download", 1}, {"install", 2}}));
    // The store is closed before its files are read raw.
    storage.reset();
    // Each file in the data folder is searched for the literal client id.
    for (const auto& entry : fs::directory_iterator(catalogue_ + "/data"))
        EXPECT_EQ(ReadTextFile(entry.path()).find("client-a"), std::string::npos) << entry.path() << " holds a raw id";
}

// Rows older than --keep-days are gone once the service has started.
TEST_F(UpdateServiceTest, RowsOlderThanTheKeptDaysAreRemoved) {
    AddRelease("3.2.0.0", {"--rollout", "100"});
    {
        std::string error;
        std::optional<service::FieldStorage> storage = service::OpenFieldStore(catalogue_ + "/data", std::nullopt, error);
        ASSERT_TRUE(storage) << error;
        // With --keep-days 30, the 40-day-old row falls outside the window and the 20-day-old row
        // stays inside it.
        const std::string longAgo = UtcDay(40), lately = UtcDay(20);
        ASSERT_TRUE(storage->store->RecordChecks({{longAgo, "c1", "3.1", "stable", "3.2.0.0", 100, "3.2.0.0"},
                                                  {lately, "c2", "3.1", "stable", "3.2.0.0", 100, "3.2.0.0"}},
                                                 error))
            << error;
    }
    { test::ServerProcess service(VESKER_UPDATE_SERVER_PATH, {"--port", "0", "--releases", catalogue_, "--keep-days", "30"}); }
    // The service was started and stopped in the block above, so this reopening sees what remained
    // after its startup.
    std::string error;
    std::optional<service::FieldStorage> storage = service::OpenFieldStore(catalogue_ + "/data", std::nullopt, error);
    ASSERT_TRUE(storage) << error;
    const service::FieldReport report = storage->store->Report("2000-01-01", "2100-01-01");
    ASSERT_EQ(report.releases.size(), 1u);
    EXPECT_EQ(report.releases[0].checked, 1u) << "the check of 40 days ago is gone, the one of 20 days ago stays";
}

// The report page's token opens it, and never reaches the service's request log.
TEST_F(UpdateServiceTest, TheReportPageWantsItsTokenAndTheLogNeverHoldsIt) {
    AddRelease("3.2.0.0", {"--rollout", "100"});
    // The token file ends in a newline, yet "page-secret-1" alone is expected to open the page.
    WriteTextFile(scratch_ / "admin.token", "page-secret-1\n");
    test::ServerProcess service(VESKER_UPDATE_SERVER_PATH, {"--port", "0", "--releases", catalogue_, "--admin-token",
                                                            scratch_ / "admin.token"});
    httplib::Client client(service.BaseUrl());
    const struct {
        std::string target;
        int status;
    } requests[] = {{"/admin/", 401},
                    {"/admin/?token=wrong", 401},
                    {"/admin/?days=7&token=page-secret-1", 200},
                    {"/admin/?token=page-secret-1&days=7", 200}};
    for (const auto& r : requests) {
        const auto answer = client.Get(r.target);
        ASSERT_TRUE(answer) << r.target;
        EXPECT_EQ(answer->status, r.status) << r.target;
    }
    // Only the last request has token before days, so this logged line matches it, with the token
    // masked as ***.
    EXPECT_TRUE(test::WaitUntil([&] { return service.ErrorOutput().find("GET /admin/?token=***&days=7 200") != std::string::npos; }, 5s))
        << service.ErrorOutput();
    // The secret must appear nowhere in the service's error output, not just in the request lines.
    EXPECT_EQ(service.ErrorOutput().find("page-secret-1"), std::string::npos) << service.ErrorOutput();
}

TEST_F(UpdateServiceTest, ServesTheCataloguesPackagesWithRangesAndNothingElse) {
    AddRelease("3.2.0.0", {"--rollout", "100"});
    test::ServerProcess service(VESKER_UPDATE_SERVER_PATH, {"--port", "0", "--releases", catalogue_});
    const std::string bytes = ReadTextFile(scratch_ / "vesker-3.2.0.0.zip");
    httplib::Client client(service.BaseUrl());
    const auto whole = client.Get("/packages/3.2.0.0/vesker-3.2.0.0.zip");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_TRUE(whole->body == bytes);
    // The open-ended range starts at byte 1000, so 40960 − 1000 = 39960 bytes are expected with
    // status 206.
    const auto part = client.Get("/packages/3.2.0.0/vesker-3.2.0.0.zip", {{"Range", "bytes=1000-"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_TRUE(part->body == bytes.substr(1000));
    // Refused paths include the catalogue file itself, a file the release does not list, an
    // encoded parent step, and a literal parent step aimed at the key file. Every one must answer
    // 404.
    for (const char* path : {"/packages/catalogue.json", "/packages/3.2.0.0/other.zip", "/packages/%2e%2e/catalogue.json",
                             "/packages/3.2.0.0/../../vendor.key"}) {
        const auto refused = client.Get(path);
        ASSERT_TRUE(refused) << path;
        EXPECT_EQ(refused->status, 404) << path;
    }
}

TEST_F(UpdateServiceTest, ACatalogueThatDoesNotReadKeepsTheLastGoodOne) {
    AddRelease("3.2.0.0", {"--rollout", "100"});
    test::ServerProcess service(VESKER_UPDATE_SERVER_PATH, {"--port", "0", "--releases", catalogue_});
    // The catalogue is truncated mid-JSON while the service runs; the check still gets the release
    // read earlier.
    WriteTextFile(catalogue_ + "/catalogue.json", "{\"releases\": [ {\"version\": ");
    EXPECT_EQ(Check(service, "a", "3.0", "stable").version, "3.2.0.0");
    // A removed catalogue likewise leaves the last good one in use.
    fs::remove(catalogue_ + "/catalogue.json");
    EXPECT_EQ(Check(service, "a", "3.0", "stable").version, "3.2.0.0");
    // A new service over the same folder, now without a catalogue, is expected to make the
    // ServerProcess constructor throw.
    EXPECT_THROW(test::ServerProcess(VESKER_UPDATE_SERVER_PATH, {"--port", "0", "--releases", catalogue_}), std::runtime_error)
        << "a service does not start without a catalogue";
}

}  // namespace
}  // namespace vesker
