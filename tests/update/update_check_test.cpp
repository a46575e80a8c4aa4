#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "net/client_fixture.h"
#include "net/local_http_server.h"
#include "update/update_check.h"
#include "update/update_protocol.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::ClientFixture;
using test::LocalHttpServer;
using test::RecordedEvent;

// Answers a check with `status`, keeping what it received.
struct CheckServer {
    explicit CheckServer(int status, std::string answer = "<ErrMsg>no Version</ErrMsg>")
        : server([this, status, answer](httplib::Server& http) {
              http.Post("/check", [this, status, answer](const httplib::Request& request, httplib::Response& response) {
                  ++requests;
                  body = request.body;
                  contentType = request.get_header_value("Content-Type");
                  response.status = status;
                  response.set_content(answer, "text/xml");
              });
          }) {}

    std::atomic<int> requests{0};
    std::string body;
    std::string contentType;
    LocalHttpServer server;
};

// Starts the client and, over it, a check whose reports pass the fail-over on their way to
// the fixture's recorder.
std::shared_ptr<UpdateCheck> StartCheck(ClientFixture& fixture) {
    fixture.StartClient();
    auto check = std::make_shared<UpdateCheck>(fixture.SharedClient(), UpdaterFolders::For(fixture.UpdaterFolder()));
    fixture.SharedClient()->SetStatusCallback([check, &fixture](int code, const void* data) {
        if (!check->Consume(code, data)) fixture.recorder.Record(code, data);
    });
    check->Start();
    return check;
}

// A second outcome would arrive right after the first; give it the chance before counting.
std::vector<RecordedEvent> SettledOutcomes(ClientFixture& fixture) {
    EXPECT_TRUE(fixture.recorder.WaitForOutcomes());
    std::this_thread::sleep_for(300ms);
    return fixture.recorder.Outcomes();
}

TEST(UpdateCheck, PostsTheRequestBuiltFromTheProfileAsPlainText) {
    ClientFixture fixture;
    CheckServer check(200, "<UpdateFile Version=\"9\"/>");
    fixture.WriteConfig(check.server.Url("/check"), "");
    fixture.WriteLocalProfile("5.0.1");
    const auto updateCheck = StartCheck(fixture);

    auto outcomes = SettledOutcomes(fixture);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].code, kCheckResponse);
    EXPECT_EQ(outcomes[0].text, "<UpdateFile Version=\"9\"/>");
    std::string expected;
    UpdateProtocol(fixture.UpdaterFolder()).BuildCheckRequest(expected);
    EXPECT_EQ(check.body, expected);
    EXPECT_NE(check.body.find("<softwareversion>5.0.1</softwareversion>"), std::string::npos);
    EXPECT_EQ(check.contentType, "text/plain; charset=utf-8");
}

TEST(UpdateCheck, FallsOverToTheOtherUrlAndReportsOnlyItsAnswer) {
    struct Case {
        const char* name;
        int firstStatus;
        bool emptyFirstUrl;
    } cases[] = {{"404 answer", 404, false}, {"500 answer", 500, false}, {"empty url", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture fixture;
        CheckServer first(c.firstStatus), second(200, "<ErrMsg>no Version</ErrMsg>");
        fixture.WriteConfig(c.emptyFirstUrl ? "" : first.server.Url("/check"), second.server.Url("/check"));
        const auto updateCheck = StartCheck(fixture);

        auto outcomes = SettledOutcomes(fixture);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].code, kCheckResponse);
        EXPECT_EQ(outcomes[0].text, "<ErrMsg>no Version</ErrMsg>");
        EXPECT_EQ(first.requests, c.emptyFirstUrl ? 0 : 1);
        EXPECT_EQ(second.requests, 1);
    }
}

TEST(UpdateCheck, BothUrlsFailingGiveOnePostFailure) {
    ClientFixture fixture;
    CheckServer first(404), second(503);
    fixture.WriteConfig(first.server.Url("/check"), second.server.Url("/check"));
    const auto updateCheck = StartCheck(fixture);

    auto outcomes = SettledOutcomes(fixture);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].code, kTransferFailure);
    EXPECT_EQ(outcomes[0].text, "post");
    EXPECT_EQ(first.requests + second.requests, 2);
}

TEST(UpdateCheck, EachUrlGetsARequestReadFromTheProfileAsItIsThen) {
    ClientFixture fixture;
    fixture.WriteLocalProfile("1.0");
    std::string secondBody;
    LocalHttpServer first([&](httplib::Server& http) {
        http.Post("/check", [&](const httplib::Request&, httplib::Response& response) {
            fixture.WriteLocalProfile("2.0");  // the suite was updated meanwhile
            response.status = 404;
        });
    });
    LocalHttpServer second([&](httplib::Server& http) {
        http.Post("/check", [&](const httplib::Request& request, httplib::Response& response) {
            secondBody = request.body;
            response.set_content("<ErrMsg>no Version</ErrMsg>", "text/xml");
        });
    });
    fixture.WriteConfig(first.Url("/check"), second.Url("/check"));
    const auto updateCheck = StartCheck(fixture);

    ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
    EXPECT_NE(secondBody.find("<softwareversion>2.0</softwareversion>"), std::string::npos) << secondBody;
}

TEST(UpdateCheck, ACheckAskedForWhileOneIsUnderWayIsNotStartedAgain) {
    ClientFixture fixture;
    std::atomic<int> requests{0};
    std::atomic<bool> release{false};
    LocalHttpServer server([&](httplib::Server& http) {
        http.Post("/check", [&](const httplib::Request&, httplib::Response& response) {
            ++requests;
            while (!release) std::this_thread::sleep_for(10ms);
            response.set_content("<ErrMsg>no Version</ErrMsg>", "text/xml");
        });
    });
    fixture.WriteConfig(server.Url("/check"), server.Url("/check"));
    const auto updateCheck = StartCheck(fixture);
    while (requests == 0) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(updateCheck->Start());
    release = true;

    auto outcomes = SettledOutcomes(fixture);
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(requests, 1);

    EXPECT_TRUE(updateCheck->Start()) << "the finished check no longer blocks a new one";
    EXPECT_TRUE(fixture.recorder.WaitForOutcomes(2));
    EXPECT_EQ(requests, 2);
}

TEST(UpdateCheck, ConnectTimeoutBoundsAStalledPost) {
    ClientFixture fixture;
    std::atomic<bool> release{false};
    LocalHttpServer stalled([&](httplib::Server& http) {
        http.Post("/check", [&](const httplib::Request&, httplib::Response&) {
            while (!release) std::this_thread::sleep_for(10ms);
        });
    });
    fixture.WriteConfig(stalled.Url("/check"), stalled.Url("/check"), "<http CONNECT_TIMEOUT=\"1\"/>");
    const auto updateCheck = StartCheck(fixture);

    bool ended = fixture.recorder.WaitForOutcomes(1, std::chrono::seconds(20));
    ASSERT_TRUE(ended);
    auto outcomes = fixture.recorder.Outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].text, "post");

    // The check that was never answered no longer holds later ones back.
    release = true;
    EXPECT_TRUE(updateCheck->Start());
    EXPECT_TRUE(fixture.recorder.WaitForOutcomes(2, std::chrono::seconds(20)));
}

TEST(UpdateCheck, GoesThroughTheUserProxyUnlessTheUrlIsBypassed) {
    ClientFixture fixture;
    std::string proxiedTarget;
    LocalHttpServer proxy([&](httplib::Server& http) {
        http.Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
            proxiedTarget = request.target;
            response.set_content("<ErrMsg>no Version</ErrMsg>", "text/xml");
        });
    });
    test::WriteTextFile(fixture.Path("registry.reg"),
                        "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
                        "\"ProxyEnable\"=dword:00000001\r\n"
                        "\"ProxyServer\"=\"127.0.0.1:" + std::to_string(proxy.Port()) + "\"\r\n"
                        "\"ProxyOverride\"=\"*.bypassed.invalid\"\r\n");
    fixture.WriteConfig("http://updates.bypassed.invalid/check", "http://updates.proxied.invalid/check");
    const auto updateCheck = StartCheck(fixture);

    auto outcomes = SettledOutcomes(fixture);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].code, kCheckResponse);
    EXPECT_EQ(proxiedTarget, "http://updates.proxied.invalid/check");
}

TEST(UpdateCheck, NothingIsPostedBeforeInit) {
    ClientFixture fixture;
    auto client = HttpClient::Create(fixture.UpdaterFolder());
    EXPECT_FALSE(client->StartPost("http://127.0.0.1:1/", "x"));
    EXPECT_FALSE(client->Download("http://127.0.0.1:1/p.zip", fixture.Path("download/p.zip")));
}

}  // namespace
}  // namespace vesker
