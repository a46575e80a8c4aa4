/*
 * Runs the statistics reporter against two local HTTP listeners that play the data collection and
 * suite services, then takes apart the raw request each one got. StatsBench stages a suite folder
 * with a version file, points both service hosts at the listeners through environment variables,
 * and fixes the clock and updater folder for the stats code, putting the system ones back when it
 * goes. Split cuts a request into request line, header lines and body, and NegotiationLines keeps
 * the headers the reporter chooses. The JsonPosterFor tests cover refused input, the transfer
 * settings and a failed thread start.
 */
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/client_fixture.h"
#include "net/raw_http_listener.h"
#include "stats/post_json_async.h"
#include "stats/stats_environment.h"
#include "stats/stats_reporter.h"
#include "support/scoped_env.h"
#include "sysinfo/system_probes.h"
#include "util/text_codec.h"
#include "util/thread_start_gate.h"

namespace vesker {
namespace {

using test::ClientFixture;
using test::RawHttpListener;
using test::ScopedEnv;

constexpr std::int64_t kNewYear2020 = 1577836800;  // 2020-01-01 00:00:00 UTC
const std::string kKey = "5d2e7a91c04b6f38a1e95c07d3b8f264";
const std::string kOs = "Windows-5.1-Service Pack 3";

// The listener's URL with the scheme cut off, leaving the host and port that the host variables
// below are given.
std::string HostOf(const RawHttpListener& listener) { return listener.Url("").substr(std::string("http://").size()); }

// An updater folder inside a suite folder whose Configuration.ver says 3.1.0.7, a reporter
// posting on the default transfer settings, both statistics services on 127.0.0.1 and
// a fixed clock.
class StatsBench {
public:
    // Members are built in declaration order, not in the order of this list: both listeners, then
    // client_, then the two host variables, then reporter_. So StageSuite runs on a ready client_,
    // and the hosts name listeners that already exist. The clock and updater folder are set only
    // after reporter_ is built.
    explicit StatsBench(std::int64_t now = kNewYear2020) : reporter_(JsonPosterFor(StageSuite())) {
        std::wstring updaterFolder = AnsiToWide(client_.Path("suite/VeskerUpdate/"));
        SetStatsEnvironment({[now] { return now; }, [updaterFolder] { return updaterFolder; }});
    }
    // Puts back the system clock and folder, so a later test in this process does not see this
    // bench's fixed values.
    ~StatsBench() { SetStatsEnvironment(SystemStatsEnvironment()); }
    StatsBench(const StatsBench&) = delete;
    StatsBench& operator=(const StatsBench&) = delete;

    const StatsReporter& Reporter() const { return reporter_; }

    // The request the service got.
    std::string Received(RawHttpListener& service) { return service.LastRequest(); }

    RawHttpListener dataCollection{200, "{\"code\":0}"};
    RawHttpListener suiteService{200, "{\"code\":0}"};

private:
    TransferSettings StageSuite() {
        std::filesystem::create_directories(client_.Path("suite/VeskerUpdate/config"));
        test::WriteTextFile(client_.Path("suite/Configuration.ver"), "[WinVersion]\r\nPCVersNum=3.1.0.7\r\n");
        return client_.settings;
    }

    ClientFixture client_;
    // Declared after both listeners because HostOf reads their address; moving these above them
    // would read listeners not yet built.
    ScopedEnv dataCollectionHost_{"VESKER_DCS_HOST", HostOf(dataCollection)};
    ScopedEnv suiteServiceHost_{"VESKER_SUITE_HOST", HostOf(suiteService)};
    StatsReporter reporter_;
};

struct ReceivedPost {
    std::string requestLine;
    std::vector<std::string> headerLines;
    std::string body;
};

// Returns an empty post when no blank line ends the head. Lines are cut at each CRLF up to and
// including the one at headEnd, so the last header is kept. For "POST /a
// HTTP/1.1\r\nX:1\r\n\r\nbody", headEnd is 21, the lines are "POST /a HTTP/1.1" and "X:1", the
// next CRLF at 23 stops the loop, and the body is "body".
ReceivedPost Split(const std::string& request) {
    ReceivedPost post;
    std::size_t headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string::npos) return post;
    std::size_t lineStart = 0;
    for (std::size_t lineEnd; (lineEnd = request.find("\r\n", lineStart)) <= headEnd; lineStart = lineEnd + 2) {
        std::string line = request.substr(lineStart, lineEnd - lineStart);
        if (lineStart == 0) post.requestLine = line;
        else post.headerLines.push_back(line);
    }
    post.body = request.substr(headEnd + 4);
    return post;
}

// The content-type, authorization and accept lines, in the order sent, leaving out the
// transfer library's own "Accept: */*" that a post without an Accept line gets.
std::vector<std::string> NegotiationLines(const std::vector<std::string>& lines) {
    std::vector<std::string> chosen;
    for (const std::string& line : lines) {
        std::string name = line.substr(0, line.find(':'));
        // The expected lines have no space after the colon, so this exact text matches only the
        // added default and not an Accept line the reporter sets.
        if (line == "Accept: */*") continue;
        if (name == "Content-Type" || name == "Authorization" || name == "Accept") chosen.push_back(line);
    }
    return chosen;
}

// toDataCollection picks the listener that must have got the post and the header set expected; now
// is the bench clock, 2020 unless a case gives another.
struct DocumentCase {
    const char* name;
    std::function<void(const StatsReporter&)> send;
    bool toDataCollection;
    std::string target;
    std::string body;
    std::int64_t now = kNewYear2020;
};

// The default times is the bench clock less a fixed base: 1577836800 − 628473600 = 949363200, so a
// clock of 0 gives −949363200, as the case before the time base expects.
std::string LaunchBody(const std::string& middle, const std::string& times = "628473600") {
    return "{\"type\":\"pc-launch\",\"appid\":\"" + kKey + "\"," + middle + ",\"sdk_version\":\"23\",\"times\":\"" + times + "\"}";
}

std::string SalesBody(const std::string& mac, const std::string& phone) {
    return "{\"type\":\"pc\",\"appversion\":\"3\",\"did\":\"" + mac + "\",\"os\":\"" + kOs + "\"" + phone + "}";
}

std::string TrafficBody(const std::string& mac, const std::string& phone) {
    return "{\"type\":\"pc\",\"curversion\":\"3.1.0.7\",\"preversion\":\"\",\"preversioncode\":\"\",\"curversioncode\":\"\","
           "\"did\":\"" + mac + "\",\"os\":\"" + kOs + "\"" + phone + "}";
}

TEST(StatsReporter, PostsEachDocumentWithItsFieldsToItsService) {
    // did falls back on this MAC text in a launch without IMEI, and sales and traffic documents
    // always carry it as did.
    const std::string mac = GetMacAddressText();
    // OTHER is a key no document uses, so the expected bodies leave it out.
    const DeviceInfo phone = {{"APPVER", "2"}, {"IMEI", "1"}, {"DEVICE", "X"}, {"OTHER", "ignored"}};
    const std::string longModel(2000, 'm');
    const std::string habit = "{\"habit\":{\"clicks\":\"" + std::string(3000, '7') + "\",\"odd\":\"a\\\"b\"}}";

    const std::string launch = "/dcs/DataCollection?cmd=saveData";
    // In the last case, the lone 0xff byte and each of the two bytes of the cut-off tail become
    // U+FFFD (EF BF BD), while the complete three-byte sequence between them is kept.
    const DocumentCase cases[] = {
        {"launch, the documented example",
         [](const auto& reporter) { reporter.SendLaunchStats({{"APPVER", "2"}, {"IMEI", "1"}, {"DEVICE", "X"}}); }, true,
         launch,
         R"({"type":"pc-launch","appid":"5d2e7a91c04b6f38a1e95c07d3b8f264","app_version":"2","did":"1","market":"pc",)"
         R"("count":"1","model":"X","sdk_version":"23","times":"628473600"})"},
        {"launch, no device information", [](const auto& reporter) { reporter.SendLaunchStats({}); }, true, launch,
         LaunchBody("\"did\":\"" + mac + "\",\"market\":\"pc\",\"count\":\"1\",\"model\":\"\"")},
        {"launch, APPVER and IMEI present but empty",
         [](const auto& reporter) { reporter.SendLaunchStats({{"APPVER", ""}, {"IMEI", ""}}); }, true, launch,
         LaunchBody(R"("app_version":"","did":"","market":"pc","count":"1","model":"")")},
        {"launch, clock before the time base", [](const auto& reporter) { reporter.SendLaunchStats({{"IMEI", "1"}}); },
         true, launch, LaunchBody(R"("did":"1","market":"pc","count":"1","model":"")", "-949363200"), 0},
        {"sales with model and imei", [phone](const auto& reporter) { reporter.SendSalesStats(phone); }, false,
         "/veskerservice/sales", SalesBody(mac, R"(,"model":"X","imei":"1")")},
        {"sales, no device information", [](const auto& reporter) { reporter.SendSalesStats({}); }, false,
         "/veskerservice/sales", SalesBody(mac, "")},
        {"sales, IMEI present but empty", [](const auto& reporter) { reporter.SendSalesStats({{"IMEI", ""}}); }, false,
         "/veskerservice/sales", SalesBody(mac, R"(,"imei":"")")},
        {"sales, a model longer than the old fixed record",
         [longModel](const auto& reporter) { reporter.SendSalesStats({{"DEVICE", longModel}}); }, false,
         "/veskerservice/sales", SalesBody(mac, ",\"model\":\"" + longModel + "\"")},
        {"update traffic with model and imei", [phone](const auto& reporter) { reporter.SendUpdateTrafficStats(phone); },
         false, "/veskerservice/updatetraffic", TrafficBody(mac, R"(,"model":"X","imei":"1")")},
        {"update traffic, no device information", [](const auto& reporter) { reporter.SendUpdateTrafficStats({}); },
         false, "/veskerservice/updatetraffic", TrafficBody(mac, "")},
        {"habit, passed on unchanged and whole", [habit](const auto& reporter) { reporter.SendHabitStats(habit); }, false,
         "/veskerservice/plushabit", habit},
        {"habit, broken UTF-8 replaced",
         [](const auto& reporter) { reporter.SendHabitStats("{\"a\":\"\xff\xe4\xb8\xad\xe4\xb8\"}"); }, false,
         "/veskerservice/plushabit", "{\"a\":\"\xef\xbf\xbd\xe4\xb8\xad\xef\xbf\xbd\xef\xbf\xbd\"}"},
    };
    // Only the data collection service gets the authorization key and an Accept line; the suite
    // service gets the content type alone.
    const std::vector<std::string> launchLines = {"Content-Type:application/json", "Authorization:" + kKey,
                                                  "Accept:application/json"};
    const std::vector<std::string> serviceLines = {"Content-Type:application/json"};

    for (const DocumentCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh bench per case brings new listeners, so LastRequest is this case's post only.
        StatsBench bench(testCase.now);
        testCase.send(bench.Reporter());
        ReceivedPost post = Split(bench.Received(testCase.toDataCollection ? bench.dataCollection : bench.suiteService));
        EXPECT_EQ(post.requestLine, "POST " + testCase.target + " HTTP/1.1");
        EXPECT_EQ(NegotiationLines(post.headerLines), testCase.toDataCollection ? launchLines : serviceLines);
        EXPECT_EQ(post.body, testCase.body);
    }
}

TEST(StatsReporter, AValueWithQuotesAndBackslashesStaysOneField) {
    StatsBench bench;
    const std::string model = R"(K40 "Pro" \ 5G)";
    // Unescaped, this imei would close its string and add a second did. Six keys (type,
    // appversion, did, os, model, imei) with did still the MAC show that each value stayed one
    // field.
    const std::string imei = R"(1","did":"forged)";
    bench.Reporter().SendSalesStats({{"DEVICE", model}, {"IMEI", imei}});

    std::string body = Split(bench.Received(bench.suiteService)).body;
    // Parsing without exceptions: a broken body gives a discarded value, which is not an object,
    // so the assertion below reports the body.
    nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
    ASSERT_TRUE(document.is_object()) << body;
    EXPECT_EQ(document.size(), 6u);
    EXPECT_EQ(document["did"], GetMacAddressText());
    EXPECT_EQ(document["model"], model);
    EXPECT_EQ(document["imei"], imei);
}

// Without the suite's version file, the update traffic tells the softversion the updater read
// from its configuration at the start.
TEST(StatsReporter, TheUpdateTrafficFallsBackOnTheConfiguredSoftVersion) {
    // Built by hand because StatsBench always writes Configuration.ver; here no version file
    // exists and the reporter is given "2.4.1" as its configured softversion.
    RawHttpListener suiteService{200, "{\"code\":0}"};
    ScopedEnv suiteServiceHost{"VESKER_SUITE_HOST", HostOf(suiteService)};
    ClientFixture fixture;
    std::filesystem::create_directories(fixture.Path("suite/VeskerUpdate/config"));
    const std::wstring updaterFolder = AnsiToWide(fixture.Path("suite/VeskerUpdate/"));
    SetStatsEnvironment({[] { return kNewYear2020; }, [updaterFolder] { return updaterFolder; }});
    const StatsReporter reporter(JsonPosterFor(fixture.settings), "2.4.1");
    reporter.SendUpdateTrafficStats({});
    const std::string body = Split(suiteService.LastRequest()).body;
    SetStatsEnvironment(SystemStatsEnvironment());
    EXPECT_NE(body.find("\"curversion\":\"2.4.1\""), std::string::npos) << body;
}

TEST(JsonPosterFor, RefusesAnEmptyUrlOrBody) {
    ClientFixture fixture;
    const JsonPoster post = JsonPosterFor(fixture.settings);
    const KeyValueList headers = {{"Content-Type", "application/json"}};
    EXPECT_FALSE(post("", headers, "{}"));
    EXPECT_FALSE(post("http://127.0.0.1:9/veskerservice/sales", headers, ""));
    EXPECT_FALSE(post("", headers, ""));
}

// Each poster posts on the transfer settings it was made with: here the LOG switch, whose
// account of the transfer names the request's header lines.
TEST(JsonPosterFor, PostsOnTheSettingsItWasMadeWith) {
    // Once with the transfer dump on and once off; the stderr trace holds the "> POST" header line
    // only when it is on.
    for (const bool dump : {true, false}) {
        SCOPED_TRACE(dump);
        RawHttpListener service{200, "{\"code\":0}"};
        ClientFixture fixture;
        fixture.settings.dumpTransfer = dump;
        const JsonPoster post = JsonPosterFor(fixture.settings);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(post(service.Url("/veskerservice/sales"), {{"Content-Type", "application/json"}}, "{\"a\":\"1\"}"));
        EXPECT_EQ(Split(service.LastRequest()).body, "{\"a\":\"1\"}");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // libcurl tells of the request once it is sent
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_EQ(trace.find("> POST /veskerservice/sales HTTP/1.1") != std::string::npos, dump) << trace;
    }
}

// No worker thread can be made: the post is given up at once, in the trace and to the caller,
// and the next one goes once threads can be made again.
TEST(JsonPosterFor, APostWithoutAThreadIsGivenUpAndTheNextOneGoes) {
    RawHttpListener service{200, "{\"code\":0}"};
    ClientFixture fixture;
    const JsonPoster post = JsonPosterFor(fixture.settings);
    const KeyValueList headers = {{"Content-Type", "application/json"}};
    std::string trace;
    {
        // While refused lives, thread starts fail; stderr is read inside this scope so the trace
        // holds the failing post alone.
        test::RefusedThreadStarts refused;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(post(service.Url("/veskerservice/sales"), headers, "{\"a\":\"1\"}"));
        trace = testing::internal::GetCapturedStderr();
    }
    EXPECT_NE(trace.find("#Dudu#Post Data Error\n"), std::string::npos) << trace;

    // After refused is gone, the same poster must post again, so a failed start leaves it usable.
    ASSERT_TRUE(post(service.Url("/veskerservice/sales"), headers, "{\"a\":\"2\"}"));
    EXPECT_EQ(Split(service.LastRequest()).body, "{\"a\":\"2\"}");
}

}  // namespace
}  // namespace vesker
