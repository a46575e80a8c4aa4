#include <glib.h>

#include <filesystem>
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

std::string Md5Of(const std::string& bytes) {
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text = digest;
    g_free(digest);
    return text;
}

// The reference server offering version 5.1 of a package that lives in the fixture's folder.
struct OfferingServer {
    explicit OfferingServer(ClientFixture& fixture)
        : package(MakePackage()),
          packagePath(WritePackage(fixture, package)),
          server(VESKER_UPDATE_SERVER_PATH, {"--port", "0", "--package", packagePath, "--version", "5.1"}) {
        fixture.WriteConfig(server.BaseUrl() + "/check", server.BaseUrl() + "/fallback");
    }

    static std::string MakePackage() {
        std::string bytes(700 * 1024, '\0');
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

// The answer of one update check over the fixture's started client.
std::string CheckAnswer(ClientFixture& fixture, HttpClient&) {
    UpdateCheck check(fixture.SharedClient(), UpdaterFolders::For(fixture.UpdaterFolder()));
    fixture.SharedClient()->SetStatusCallback([&check, &fixture](int code, const void* data) {
        if (!check.Consume(code, data)) fixture.recorder.Record(code, data);
    });
    check.Start();
    EXPECT_TRUE(fixture.recorder.WaitForOutcomes());
    auto outcomes = fixture.recorder.Outcomes();
    EXPECT_EQ(outcomes.back().code, kCheckResponse);
    fixture.SharedClient()->SetStatusCallback(fixture.recorder.Callback());
    return outcomes.back().text;
}

TEST(ClientWithUpdateServer, AnOlderSuiteGetsTheOfferAndLoadsThePackageWhole) {
    for (bool resumed : {false, true}) {
        SCOPED_TRACE(resumed ? "resumed after 500 bytes" : "fresh download");
        ClientFixture fixture;
        OfferingServer offering(fixture);
        fixture.WriteLocalProfile("5.0.9");
        HttpClient& client = fixture.StartClient();

        std::string answer = CheckAnswer(fixture, client);
        UpdateProtocol protocol(fixture.UpdaterFolder());
        ASSERT_TRUE(protocol.HasNewVersion(answer)) << answer;
        UpdateInfo offer;
        protocol.ParseUpdateInfo(answer, offer);
        EXPECT_EQ(offer.Get("Version"), "5.1");
        EXPECT_EQ(offer.Get("FileName"), "suite-5.1.zip");
        EXPECT_EQ(offer.Get("MD5"), Md5Of(offering.package));

        std::string target = fixture.Path("download/" + offer.Get("FileName"));
        if (resumed) {
            std::filesystem::create_directory(fixture.Path("download"));
            WriteTextFile(target, offering.package.substr(0, 500));
        }
        ASSERT_TRUE(client.Download(offer.Get("FilePath") + "/" + offer.Get("FileName"), target));
        ASSERT_TRUE(fixture.recorder.WaitForOutcomes(2));
        EXPECT_EQ(fixture.recorder.Outcomes().back().code, kDownloadDone);
        EXPECT_EQ(Md5Of(ReadTextFile(target)), offer.Get("MD5"));
    }
}

TEST(ClientWithUpdateServer, AnUpToDateSuiteIsToldSo) {
    for (const char* installed : {"5.1", "5.10"}) {
        SCOPED_TRACE(installed);
        ClientFixture fixture;
        OfferingServer offering(fixture);
        fixture.WriteLocalProfile(installed);
        std::string answer = CheckAnswer(fixture, fixture.StartClient());
        EXPECT_NE(answer.find("<ErrMsg>no Version</ErrMsg>"), std::string::npos) << answer;
        EXPECT_FALSE(UpdateProtocol(fixture.UpdaterFolder()).HasNewVersion(answer));
    }
}

TEST(ClientWithUpdateServer, AStatisticsPostIsAnsweredAndRecorded) {
    ClientFixture fixture;
    OfferingServer offering(fixture);
    HttpClient& client = fixture.StartClient();
    RunJsonPost(PostJob{offering.server.BaseUrl() + std::string(kSalesStatsPath),
                        {{"Content-Type", "application/json"}},
                        "{\"imei\":\"35\"}",
                        client.shared_from_this()});

    auto outcomes = fixture.recorder.Outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].code, kJsonPostDone);
    std::string log = offering.server.Output();
    EXPECT_NE(log.find("/veskerservice/sales"), std::string::npos) << log;
    EXPECT_NE(log.find("{\\\"imei\\\":\\\"35\\\"}"), std::string::npos) << log;
}

}  // namespace
}  // namespace vesker
