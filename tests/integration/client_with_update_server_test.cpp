/*
 * Integration tests that run the update client against the reference update server, started as a
 * separate process. OfferingServer writes a 700 KiB generated package into the fixture's folder,
 * has the server offer it as version 5.1 and points the fixture's configuration at that server.
 * CheckAnswer runs one update check and returns the server's raw answer. The tests then parse that
 * answer for an offer, download the offered package (fresh or resumed) and compare MD5 digests, or
 * check the answer given to an up-to-date suite, or look in the server's log for a statistics
 * post.
 */
#include <glib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "net/client_fixture.h"
#include "stats/stats_paths.h"
#include "support/server_process.h"
#include "update/update_check.h"
#include "update/update_protocol.h"

namespace vesker {
namespace {

using test::ClientFixture;
using test::ReadTextFile;
using test::ServerProcess;
using test::WriteTextFile;

// Lowercase hex MD5 as GLib computes it; the buffer GLib allocates is copied into a std::string
// before g_free releases it.
std::string Md5Of(const std::string& bytes) {
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text = digest;
    g_free(digest);
    return text;
}

// The reference server offering version 5.1 of a package that lives in the fixture's folder.
struct OfferingServer {
    // Members are set up in declaration order (package, packagePath, server), and the server's
    // arguments need packagePath, so that field order must stay.
    explicit OfferingServer(ClientFixture& fixture)
        : package(MakePackage()),
          packagePath(WritePackage(fixture, package)),
          server(VESKER_UPDATE_SERVER_PATH, {"--port", "0", "--package", packagePath, "--version", "5.1"}) {
        // The configuration can only be written once the server runs, because BaseUrl depends on
        // the port it was started on ("--port 0").
        fixture.WriteConfig(server.BaseUrl() + "/check", server.BaseUrl() + "/fallback");
    }

    static std::string MakePackage() {
        std::string bytes(700 * 1024, '\0');
        // Byte i is i*131 mod 251; for example, i=2 gives 262 mod 251 = 11. The pattern repeats
        // only every 251 bytes, so bytes that land out of place change the MD5.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
        return bytes;
    }
    static std::string WritePackage(ClientFixture& fixture, const std::string& bytes) {
        std::filesystem::create_directory(fixture.Path("offered"));
        WriteTextFile(fixture.Path("offered/suite-5.1.zip"), bytes);
        return fixture.Path("offered/suite-5.1.zip");
    }

    std::string package;
    std::string packagePath;
    ServerProcess server;
};

// The answer of one update check on the settings of the fixture's configuration.
std::string CheckAnswer(ClientFixture& fixture) {
    // These three are shared with the event callback and guarded by the mutex, so the callback and
    // this wait can run on different threads.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<UpdateEvent> outcome;
    auto check = UpdateCheck::Create(LoadUpdaterSettings(fixture.UpdaterFolder()), fixture.UpdaterFolder(),
                                     [&](UpdateEvent event) {
                                         std::lock_guard lock(mutex);
                                         outcome = std::move(event);
                                         changed.notify_all();
                                     });
    check->Start(false);
    std::unique_lock lock(mutex);
    // On a 30 s timeout the expectation fails but the function goes on, and an empty outcome gives
    // back an empty string.
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return outcome.has_value(); }));
    // Only a CheckResponse carries an answer; any other kind of event counts as a failure here.
    const auto* response = outcome ? std::get_if<CheckResponse>(&*outcome) : nullptr;
    EXPECT_NE(response, nullptr);
    return response ? response->answer : std::string();
}

TEST(ClientWithUpdateServer, AnOlderSuiteGetsTheOfferAndLoadsThePackageWhole) {
    // Each round gets its own fixture and server, so the resumed round cannot reuse files from the
    // fresh one.
    for (bool resumed : {false, true}) {
        SCOPED_TRACE(resumed ? "resumed after 500 bytes" : "fresh download");
        ClientFixture fixture;
        OfferingServer offering(fixture);
        fixture.WriteLocalProfile("5.0.9");
        std::string answer = CheckAnswer(fixture);
        UpdateProtocol protocol(fixture.UpdaterFolder());
        ASSERT_TRUE(protocol.HasNewVersion(answer)) << answer;
        UpdateInfo offer;
        protocol.ParseUpdateInfo(answer, offer);
        EXPECT_EQ(offer.Get("Version"), "5.1");
        EXPECT_EQ(offer.Get("FileName"), "suite-5.1.zip");
        EXPECT_EQ(offer.Get("MD5"), Md5Of(offering.package));

        std::string target = fixture.Path("download/" + offer.Get("FileName"));
        // The first 500 correct bytes are already in place, so the MD5 check below only passes if
        // the download continues from there and the rest is appended exactly.
        if (resumed) {
            std::filesystem::create_directory(fixture.Path("download"));
            WriteTextFile(target, offering.package.substr(0, 500));
        }
        ASSERT_TRUE(fixture.Download(offer.Get("FilePath") + "/" + offer.Get("FileName"), target));
        ASSERT_TRUE(fixture.recorder.WaitForOutcomes(1));
        EXPECT_EQ(fixture.recorder.Outcomes().back().end, DownloadEnd::Done);
        EXPECT_EQ(Md5Of(ReadTextFile(target)), offer.Get("MD5"));
    }
}

TEST(ClientWithUpdateServer, AnUpToDateSuiteIsToldSo) {
    // 5.1 equals the offered version, and 5.10 is newer when compared by component (10 > 1); both
    // must be answered with no new version.
    for (const char* installed : {"5.1", "5.10"}) {
        SCOPED_TRACE(installed);
        ClientFixture fixture;
        OfferingServer offering(fixture);
        fixture.WriteLocalProfile(installed);
        std::string answer = CheckAnswer(fixture);
        EXPECT_NE(answer.find("<ErrMsg>no Version</ErrMsg>"), std::string::npos) << answer;
        EXPECT_FALSE(UpdateProtocol(fixture.UpdaterFolder()).HasNewVersion(answer));
    }
}

TEST(ClientWithUpdateServer, AStatisticsPostIsAnsweredAndRecorded) {
    ClientFixture fixture;
    OfferingServer offering(fixture);
    const PostOutcome outcome = PostText(offering.server.BaseUrl() + std::string(kSalesStatsPath), "{\"imei\":\"35\"}",
                                         {{"Content-Type", "application/json"}}, fixture.settings);

    EXPECT_TRUE(outcome.answer);
    std::string log = offering.server.Output();
    EXPECT_NE(log.find("/veskerservice/sales"), std::string::npos) << log;
    // The server's log shows the body with its quotes escaped, so the search is for the
    // backslash-quoted form.
    EXPECT_NE(log.find("{\\\"imei\\\":\\\"35\\\"}"), std::string::npos) << log;
}

}  // namespace
}  // namespace vesker
