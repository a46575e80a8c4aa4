/*
 * Tests UpdateCheck as it posts the check request to the configured URLs, using local HTTP
 * servers. It also tests HttpTransport's log folder and how downloads end. A check reports one
 * event through its sink, possibly from another thread: the first good answer, or one "post"
 * failure. CheckOutcomes therefore collects events under a mutex and wakes waiters through a
 * condition variable. ClientFixture supplies the updater folder, its config and the local profile,
 * which tests write before starting a check. Some tests pause after the first event, so that a
 * second event, had one been sent, would be counted.
 */
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "net/client_fixture.h"
#include "net/local_http_server.h"
#include "update/info_reason.h"
#include "update/http_transport.h"
#include "update/update_check.h"
#include "update/update_protocol.h"
#include "util/thread_start.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::ClientFixture;
using test::LocalHttpServer;

// Answers a check with `status`, keeping what it received.
struct CheckServer {
    // The handler runs on a server thread and keeps the last request's body and headers. Tests
    // read them only after the check has reported. The default answer is an ErrMsg, meaning no
    // offer.
    explicit CheckServer(int status, std::string answer = "<ErrMsg>no Version</ErrMsg>")
        : server([this, status, answer](httplib::Server& http) {
              http.Post("/check", [this, status, answer](const httplib::Request& request, httplib::Response& response) {
                  ++requests;
                  body = request.body;
                  contentType = request.get_header_value("Content-Type");
                  targetPrefix = request.get_header_value("X-Vesker-Target-Prefix");
                  response.status = status;
                  response.set_content(answer, "text/xml");
              });
          }) {}

    // Counts posts, so fall-over tests can tell which URLs were tried.
    std::atomic<int> requests{0};
    std::string body;
    std::string contentType;
    std::string targetPrefix;
    // Declared after the fields its handler writes, so it is built after them and destroyed before
    // them.
    LocalHttpServer server;
};

// Collects the check's outcomes, from whichever thread reports them.
class CheckOutcomes {
public:
    // The sink captures this, so the CheckOutcomes must outlive every check or transport that
    // reports into it.
    UpdateEventSink Sink() {
        return [this](UpdateEvent event) {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
            changed_.notify_all();
        };
    }
    // Returns false if fewer than count events arrived within the timeout. A count of 2 waits for
    // a second check's event.
    bool WaitFor(std::size_t count = 1, std::chrono::seconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
    }
    std::vector<UpdateEvent> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<UpdateEvent> events_;
};

// The answer an outcome carries; none for a failure.
std::optional<std::string> AnswerOf(const UpdateEvent& event) {
    // get_if yields null when the event holds another alternative, which gives nullopt.
    const auto* response = std::get_if<CheckResponse>(&event);
    return response ? std::optional<std::string>(response->answer) : std::nullopt;
}
// Gives the failure's reason as the page word the tests compare, such as "post", "download" or
// "nodisk".
std::optional<std::string> FailureOf(const UpdateEvent& event) {
    const auto* failure = std::get_if<Failure>(&event);
    return failure ? std::optional<std::string>(PageWord(failure->reason)) : std::nullopt;
}

// A check on the settings of the fixture's config/config.xml, reporting into `outcomes`.
std::shared_ptr<UpdateCheck> StartCheck(ClientFixture& fixture, CheckOutcomes& outcomes) {
    auto check = UpdateCheck::Create(LoadUpdaterSettings(fixture.UpdaterFolder()), fixture.UpdaterFolder(), outcomes.Sink());
    check->Start(false);
    return check;
}

// A second outcome would arrive right after the first; give it the chance before counting.
std::vector<UpdateEvent> SettledOutcomes(CheckOutcomes& outcomes) {
    // EXPECT rather than ASSERT, so a timeout still returns whatever arrived.
    EXPECT_TRUE(outcomes.WaitFor());
    std::this_thread::sleep_for(300ms);
    return outcomes.Events();
}

TEST(UpdateCheck, PostsTheRequestBuiltFromTheProfileAsPlainText) {
    ClientFixture fixture;
    CheckOutcomes checked;
    CheckServer check(200, "<UpdateFile Version=\"9\"/>");
    fixture.WriteConfig(check.server.Url("/check"), "");
    fixture.WriteLocalProfile("5.0.1");
    const auto updateCheck = StartCheck(fixture, checked);

    auto outcomes = SettledOutcomes(checked);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(AnswerOf(outcomes[0]), "<UpdateFile Version=\"9\"/>");
    std::string expected;
    // The request is built again from the same folder and profile after the check, so equal bodies
    // show the check sent exactly this text.
    UpdateProtocol(fixture.UpdaterFolder()).BuildCheckRequest(expected);
    EXPECT_EQ(check.body, expected);
    EXPECT_NE(check.body.find("<softwareversion>5.0.1</softwareversion>"), std::string::npos);
    EXPECT_EQ(check.contentType, "text/plain; charset=utf-8");
}

// The administrator's channel stands in place of the profile's branch, and the target prefix
// goes along in its header; without a policy, the branch and no header.
TEST(UpdateCheck, ThePolicysChannelAndTargetPrefixGoAlong) {
    // The profile's branch "b" fills extendParam unless the policy sets a channel. httplib returns
    // "" for a missing header, so the no-policy case expects an empty prefix.
    const struct {
        const char* name;
        AdminPolicy policy;
        const char* extendParam;
        const char* targetPrefix;
    } cases[] = {
        {"no policy", {}, "<extendParam>b</extendParam>", ""},
        {"channel and prefix", {.channel = "beta", .targetVersionPrefix = "3.2."}, "<extendParam>beta</extendParam>", "3.2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture fixture;
        CheckOutcomes checked;
        CheckServer check(200);
        fixture.WriteConfig(check.server.Url("/check"), "");
        fixture.WriteLocalProfile("3.1.0.0");  // on branch "b"
        auto updateCheck = UpdateCheck::Create(WithPolicy(LoadUpdaterSettings(fixture.UpdaterFolder(), ""), c.policy),
                                               fixture.UpdaterFolder(), checked.Sink());
        updateCheck->Start(false);
        ASSERT_EQ(SettledOutcomes(checked).size(), 1u);
        EXPECT_NE(check.body.find(c.extendParam), std::string::npos) << check.body;
        EXPECT_EQ(check.targetPrefix, c.targetPrefix);
    }
}

// A 404 or 500 from the first URL, or an empty first URL, passes the check on to the second. Only
// the second one's answer is reported. With an empty first URL, the first server gets no request.
TEST(UpdateCheck, FallsOverToTheOtherUrlAndReportsOnlyItsAnswer) {
    struct Case {
        const char* name;
        int firstStatus;
        bool emptyFirstUrl;
    } cases[] = {{"404 answer", 404, false}, {"500 answer", 500, false}, {"empty url", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture fixture;
        CheckOutcomes checked;
        CheckServer first(c.firstStatus), second(200, "<ErrMsg>no Version</ErrMsg>");
        fixture.WriteConfig(c.emptyFirstUrl ? "" : first.server.Url("/check"), second.server.Url("/check"));
        const auto updateCheck = StartCheck(fixture, checked);

        auto outcomes = SettledOutcomes(checked);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(AnswerOf(outcomes[0]), "<ErrMsg>no Version</ErrMsg>");
        EXPECT_EQ(first.requests, c.emptyFirstUrl ? 0 : 1);
        EXPECT_EQ(second.requests, 1);
    }
}

// Both URLs are tried once each, and their two failures give one "post" event.
TEST(UpdateCheck, BothUrlsFailingGiveOnePostFailure) {
    ClientFixture fixture;
    CheckOutcomes checked;
    CheckServer first(404), second(503);
    fixture.WriteConfig(first.server.Url("/check"), second.server.Url("/check"));
    const auto updateCheck = StartCheck(fixture, checked);

    auto outcomes = SettledOutcomes(checked);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(FailureOf(outcomes[0]), "post");
    EXPECT_EQ(first.requests + second.requests, 2);
}

// The first server rewrites the profile before it answers 404. The second body therefore carrying
// 2.0 shows the request is built again for each URL, not once per check.
TEST(UpdateCheck, EachUrlGetsARequestReadFromTheProfileAsItIsThen) {
    ClientFixture fixture;
    CheckOutcomes checked;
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
    const auto updateCheck = StartCheck(fixture, checked);

    ASSERT_TRUE(checked.WaitFor());
    EXPECT_NE(secondBody.find("<softwareversion>2.0</softwareversion>"), std::string::npos) << secondBody;
}

// The handler holds the first post until release. Both URLs point at this server, so requests
// counts every post. While the post is held, Start returns false and adds no request of its own.
// Once the check has reported, Start works again and a second post arrives.
TEST(UpdateCheck, ACheckAskedForWhileOneIsUnderWayIsNotStartedAgain) {
    ClientFixture fixture;
    CheckOutcomes checked;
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
    // Waits until the first post is inside the handler, so the second Start surely overlaps it.
    const auto updateCheck = StartCheck(fixture, checked);
    while (requests == 0) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(updateCheck->Start(false));
    release = true;

    auto outcomes = SettledOutcomes(checked);
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(requests, 1);

    EXPECT_TRUE(updateCheck->Start(false)) << "the finished check no longer blocks a new one";
    EXPECT_TRUE(checked.WaitFor(2));
    EXPECT_EQ(requests, 2);
}

// The server never answers. With CONNECT_TIMEOUT set to 1 in the config, the test expects one
// "post" failure within 20 seconds.
TEST(UpdateCheck, ConnectTimeoutBoundsAStalledPost) {
    ClientFixture fixture;
    CheckOutcomes checked;
    std::atomic<bool> release{false};
    LocalHttpServer stalled([&](httplib::Server& http) {
        http.Post("/check", [&](const httplib::Request&, httplib::Response&) {
            while (!release) std::this_thread::sleep_for(10ms);
        });
    });
    fixture.WriteConfig(stalled.Url("/check"), stalled.Url("/check"), "<http CONNECT_TIMEOUT=\"1\"/>");
    const auto updateCheck = StartCheck(fixture, checked);

    bool ended = checked.WaitFor(1, std::chrono::seconds(20));
    ASSERT_TRUE(ended);
    auto outcomes = checked.Events();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(FailureOf(outcomes[0]), "post");

    // The check that was never answered no longer holds later ones back.
    release = true;
    // After the failure, a new check may start even though the first posts were never answered.
    EXPECT_TRUE(updateCheck->Start(false));
    EXPECT_TRUE(checked.WaitFor(2, std::chrono::seconds(20)));
}

// The first URL matches the bypass pattern, so it goes directly to a .invalid host, which never
// resolves. The second goes through the proxy, which receives the full URL as its request target.
// Post(".*") accepts any path.
TEST(UpdateCheck, GoesThroughTheUserProxyUnlessTheUrlIsBypassed) {
    ClientFixture fixture;
    CheckOutcomes checked;
    std::string proxiedTarget;
    LocalHttpServer proxy([&](httplib::Server& http) {
        http.Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
            proxiedTarget = request.target;
            response.set_content("<ErrMsg>no Version</ErrMsg>", "text/xml");
        });
    });
    // The user's proxy settings are written as a registry export in the fixture's folder. They
    // point at the local proxy's port and list *.bypassed.invalid for bypass.
    test::WriteTextFile(fixture.Path("registry.reg"),
                        "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n"
                        "\"ProxyEnable\"=dword:00000001\r\n"
                        "\"ProxyServer\"=\"127.0.0.1:" + std::to_string(proxy.Port()) + "\"\r\n"
                        "\"ProxyOverride\"=\"*.bypassed.invalid\"\r\n");
    fixture.WriteConfig("http://updates.bypassed.invalid/check", "http://updates.proxied.invalid/check");
    const auto updateCheck = StartCheck(fixture, checked);

    auto outcomes = SettledOutcomes(checked);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(AnswerOf(outcomes[0]));
    EXPECT_EQ(proxiedTarget, "http://updates.proxied.invalid/check");
}

// With no thread for any post, the check ends at once, on the caller's thread, with one failure.
TEST(UpdateCheck, ACheckWhosePostsCannotStartEndsWithOnePostFailure) {
    ClientFixture fixture;
    CheckOutcomes checked;
    CheckServer server(200);
    fixture.WriteConfig(server.server.Url("/check"), server.server.Url("/check"));
    // With the gate refusing every thread, no post can start. The single failure is therefore
    // already in Events without waiting, and the server gets no request.
    SetThreadStartGate([] { return false; });
    const auto updateCheck = StartCheck(fixture, checked);
    // Clearing the gate lets the later Start make its thread.
    SetThreadStartGate(nullptr);

    const auto outcomes = checked.Events();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(FailureOf(outcomes[0]), "post");
    EXPECT_EQ(server.requests, 0);
    EXPECT_TRUE(updateCheck->Start(false)) << "the failed check no longer blocks a new one";
    EXPECT_TRUE(checked.WaitFor(2));
}

// The log folder is checked as "./log", relative to the current directory, right after the
// transport is built.
TEST(HttpTransport, TheLogSwitchMakesTheLogFolder) {
    for (const bool logSwitch : {true, false}) {
        SCOPED_TRACE(logSwitch);
        ClientFixture fixture;
        UpdaterSettings settings;
        settings.transfer.dumpTransfer = logSwitch;
        HttpTransport transport(UpdaterFolders::For(fixture.UpdaterFolder()), settings);
        EXPECT_EQ(std::filesystem::is_directory("./log"), logSwitch);
    }
}

// A download's typed end reaches the workflow as its event: done, or the info page's reason.
TEST(HttpTransport, EndsADownloadWithDoneOrTheReasonThePageShows) {
    LocalHttpServer server([](httplib::Server& http) {
        http.Get("/package.zip", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(64 * 1024, 'p'), "application/zip");
        });
        http.Get("/missing.zip", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    });
    // A 64 KiB package with 2^40 free bytes ends in DownloadDone. With 1000 free bytes it ends in
    // "nodisk". A 404 or an ftp URL ends in "download". attempts is set to 2.
    const struct {
        std::string url;
        std::uint64_t freeBytes;
        std::optional<std::string> failure;  // none: DownloadDone
    } cases[] = {
        {server.Url("/package.zip"), std::uint64_t{1} << 40, std::nullopt},
        {server.Url("/package.zip"), 1000, "nodisk"},
        {server.Url("/missing.zip"), std::uint64_t{1} << 40, "download"},
        {"ftp://127.0.0.1:9/package.zip", std::uint64_t{1} << 40, "download"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " " + std::to_string(c.freeBytes));
        ClientFixture fixture;
        CheckOutcomes events;
        UpdaterSettings settings;
        settings.transfer.attempts = 2;
        TransferSeams seams = fixture.seams;
        // The seam replaces the disk query, so each case decides how many bytes look free.
        seams.freeDiskBytes = [free = c.freeBytes](const std::wstring&) { return free; };
        HttpTransport transport(UpdaterFolders::For(fixture.UpdaterFolder()), settings, seams);
        // Progress events are dropped, so only the one ending event should be collected.
        transport.SetEventSink([sink = events.Sink()](UpdateEvent event) {
            if (!std::holds_alternative<DownloadProgress>(event)) sink(std::move(event));
        });
        ASSERT_TRUE(transport.StartDownload(c.url, fixture.Path("download/package.zip")));
        ASSERT_TRUE(events.WaitFor());
        // Gives a second ending event the chance to arrive before the count is checked.
        std::this_thread::sleep_for(300ms);
        const auto outcomes = events.Events();
        ASSERT_EQ(outcomes.size(), 1u);
        if (c.failure) EXPECT_EQ(FailureOf(outcomes[0]), *c.failure);
        else EXPECT_TRUE(std::holds_alternative<DownloadDone>(outcomes[0]));
    }
}

}  // namespace
}  // namespace vesker
