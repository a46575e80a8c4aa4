// The user's proxy settings as the real client follows them: a real HTTP proxy (tinyproxy) on
// 127.0.0.1 beside a local service standing for the update server, and a check post through
// net's transfers for each registry case and each proxy environment. A request that went through the
// proxy carries its Via header at the service and is named in the proxy's log. libcurl's
// account of the transfers (the LOG switch) is read from standard error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "net/client_fixture.h"
#include "net/local_http_server.h"
#include "support/child_process.h"
#include "support/registry_file.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ClientFixture;
using test::ScopedEnv;

// Fixed install path; each test skips when no file exists there.
constexpr const char* kTinyproxyPath = "/usr/bin/tinyproxy";
// Body that every check post gets; the first test compares the client's answer with it exactly.
constexpr const char* kServiceAnswer = "<answer>checked</answer>";
// Tries per proxy start, because a port found free can be taken before tinyproxy binds it.
constexpr int kStartAttempts = 3;
constexpr const char* kPackageBytes = "PK package bytes";

// A port on 127.0.0.1 that nothing listens on at the moment of asking.
int FreeLoopbackPort() {
    int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // Binding to port 0 lets the kernel pick an unused port, which getsockname then reports. The
    // socket is closed before returning, so the port is only free, not held. The result is 0 when
    // bind or getsockname fails.
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(socketFd);
    return port;
}

bool AcceptsConnections(int port) {
    int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A successful connect means something listens on that loopback port; the socket is closed
    // right away either way.
    bool connected = connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(socketFd);
    return connected;
}

// tinyproxy in the foreground on a free 127.0.0.1 port, configured and logging in `folder`;
// stopped (SIGTERM, then SIGKILL) and waited for when the object goes out of scope. With a
// `basicAuth` ("user password") it serves only requests that carry those credentials.
class Tinyproxy {
public:
    explicit Tinyproxy(const std::filesystem::path& folder, std::string basicAuth = "")
        : folder_(folder), basicAuth_(std::move(basicAuth)) {
        std::filesystem::create_directories(folder_);
        // Stops after the first start that listens; if all kStartAttempts fail, process_ stays
        // null and Running() reports false.
        for (int attempt = 0; attempt < kStartAttempts && !process_; ++attempt) TryStart();
    }
    ~Tinyproxy() {
        // Only a proxy that was kept is stopped here; failed starts were already killed in
        // TryStart.
        if (process_) process_->Stop(SIGTERM);
    }
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    bool Running() const { return process_ != nullptr; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // The LogFile named in the config below; tests search it for the request lines of proxied
    // posts.
    std::string Log() const { return test::ReadTextFile(folder_ / "tinyproxy.log"); }
    // tinyproxy's own standard output and error, shown when it fails to start.
    std::string Output() const { return test::ReadTextFile(folder_ / "tinyproxy.out"); }

private:
    // Starts it on a port that was free a moment ago; keeps it when it listens there.
    void TryStart() {
        port_ = FreeLoopbackPort();
        const std::filesystem::path config = folder_ / "tinyproxy.conf";
        // Listens on and allows only loopback. A BasicAuth line is added only when credentials
        // were given, and then tinyproxy serves only requests carrying them.
        test::WriteTextFile(config, "Port " + std::to_string(port_) +
                                        "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 10\n"
                                        "LogLevel Info\nLogFile \"" + (folder_ / "tinyproxy.log").string() + "\"\n" +
                                        (basicAuth_.empty() ? "" : "BasicAuth " + basicAuth_ + "\n"));
        // -d keeps tinyproxy in the foreground, so the ChildProcess owns it and can stop it; -c
        // names the config just written.
        auto process = std::make_unique<ChildProcess>(kTinyproxyPath, std::vector<std::string>{"-d", "-c", config.string()},
                                                      test::EnvironmentWith({}, {}), (folder_ / "tinyproxy.out").string());
        // The wait ends when the child exits or the port accepts a connection. It counts as
        // listening only if the child has not exited, so a proxy that quit at once, for example
        // because the port was taken, is not kept.
        const bool listening = test::WaitUntil([&] { return process->WaitForExit(0ms) || AcceptsConnections(port_); }, 10s) &&
                               !process->WaitForExit(0ms);
        // A failed try is killed before the next attempt picks a new port.
        if (listening) process_ = std::move(process);
        else process->Stop(SIGKILL);
    }

    std::filesystem::path folder_;
    std::string basicAuth_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

// The update service: answers every check post (and the statistics post) and keeps the Via
// header of each; serves a package.
class CheckService {
public:
    // The handlers capture this and use mutex_ and viaHeaders_ while the server runs.
    CheckService()
        : server_([this](httplib::Server& server) {
              server.Post("/check/ask", [this](const httplib::Request& request, httplib::Response& response) {
                  std::lock_guard lock(mutex_);
                  // httplib returns an empty string for a missing header, so a direct request
                  // still records one, empty, entry and each check post adds exactly one.
                  viaHeaders_.push_back(request.get_header_value("Via"));
                  response.set_content(kServiceAnswer, "text/plain");
              });
              // Statistics posts are answered but not recorded, so ViaHeaders() counts check posts
              // only.
              server.Post("/stats", [](const httplib::Request&, httplib::Response& response) {
                  response.set_content("{\"code\":0}", "application/json");
              });
              server.Get("/packages/pkg.zip", [](const httplib::Request&, httplib::Response& response) {
                  response.set_content(kPackageBytes, "application/zip");
              });
          }) {}

    std::string Url() const { return server_.Url("/check/ask"); }
    std::string Url(const std::string& path) const { return server_.Url(path); }
    // Returns a copy taken under the lock, because the server's handlers append from their own
    // threads.
    std::vector<std::string> ViaHeaders() {
        std::lock_guard lock(mutex_);
        return viaHeaders_;
    }

private:
    // mutex_ and viaHeaders_ are declared before server_, so they are built before it takes
    // requests and destroyed only after it is gone.
    std::mutex mutex_;
    std::vector<std::string> viaHeaders_;
    test::LocalHttpServer server_;
};

// The proxy variables of the environment as given, the others unset. The desktop session's
// variables are unset as well, so that GLib's resolver, chosen at its first use in the process,
// follows the environment (libproxy) and no desktop's settings.
class ProxyEnvironment {
public:
    // Every listed name is unset first and `set` is applied afterwards, so a name in both ends up
    // with the given value; each ScopedEnv lives as long as this object.
    explicit ProxyEnvironment(const std::vector<std::pair<std::string, std::string>>& set = {}) {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "GIO_USE_PROXY_RESOLVER"})
            scoped_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        for (const auto& [name, value] : set) scoped_.push_back(std::make_unique<ScopedEnv>(name, value));
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> scoped_;
};

// The Internet Settings values with "$PROXY" replaced by the proxy's address.
std::string RegistryValues(std::string values, const std::string& proxyAddress) {
    const std::string placeholder = "$PROXY";
    // Each search resumes where the replacement began, so every placeholder is replaced. For
    // example "http=$PROXY;https=…" becomes "http=" followed by the proxy's host and port.
    for (auto at = values.find(placeholder); at != std::string::npos; at = values.find(placeholder, at))
        values.replace(at, placeholder.size(), proxyAddress);
    return values;
}

TEST(SystemProxyTransfer, CheckPostsGoThroughTheProxyUnlessTheSettingsBypassIt) {
    if (!std::filesystem::exists(kTinyproxyPath))
        GTEST_SKIP() << "tinyproxy is not installed at " << kTinyproxyPath << " (scripts/install-deps.sh installs it)";
    // Unsets every proxy variable, so only the registry file decides the route.
    ProxyEnvironment withoutProxyEnvironment;
    // Values use CRLF line ends as in a .reg file.
    const struct {
        const char* name;
        const char* values;
        // "<local>" matches only names without a dot, so the dotted loopback address still goes to
        // the proxy. A per-scheme ProxyServer with only an https entry sends the http check post
        // direct.
        bool throughProxy;
    } cases[] = {
        {"no ProxyOverride", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"$PROXY\"\r\n", true},
        {"trailing ; in ProxyOverride",
         "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"$PROXY\"\r\n\"ProxyOverride\"=\"*.example.org;\"\r\n", true},
        {"per-scheme ProxyServer, the https entry unreachable",
         "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"http=$PROXY;https=127.0.0.1:1\"\r\n\"ProxyOverride\"=\"\"\r\n",
         true},
        {"<local> leaves a dotted address to the proxy",
         "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"$PROXY\"\r\n\"ProxyOverride\"=\"<local>\"\r\n", true},
        {"an entry matching 127.0.0.1 bypasses",
         "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"$PROXY\"\r\n\"ProxyOverride\"=\"<local>;127.0.0.1\"\r\n", false},
        {"per-scheme ProxyServer without an http entry",
         "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"https=$PROXY\"\r\n\"ProxyOverride\"=\"\"\r\n", false},
    };
    // Each case gets a fresh fixture, proxy and service, so logs and recorded headers start empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture fixture;
        Tinyproxy proxy(fixture.Path("proxy"));
        ASSERT_TRUE(proxy.Running()) << "tinyproxy did not start:\n" << proxy.Output();
        CheckService service;
        // The proxy's port changes with every start, so $PROXY is filled in per case.
        test::WriteTextFile(fixture.Path("registry.reg"),
                            test::InternetSettingsRegistry(RegistryValues(c.values, proxy.Address())));

        ASSERT_TRUE(fixture.Post(service.Url(), "<check/>"));
        ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
        const auto outcomes = fixture.recorder.Outcomes();
        // One outcome and one recorded header mean the post reached the service exactly once.
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].Answer(), kServiceAnswer);

        const auto viaHeaders = service.ViaHeaders();
        ASSERT_EQ(viaHeaders.size(), 1u);
        // tinyproxy adds a Via header naming itself to what it forwards; a direct request records
        // an empty one.
        EXPECT_EQ(viaHeaders[0].find("tinyproxy") != std::string::npos, c.throughProxy) << "Via: " << viaHeaders[0];
        EXPECT_EQ(proxy.Log().find("POST " + service.Url()) != std::string::npos, c.throughProxy) << proxy.Log();
    }
}

// Without the registry file's proxy, the desktop's settings decide; here (no desktop session) the
// environment's proxy variables. A registry proxy that is on decides alone, bypass included.
TEST(SystemProxyTransfer, WithoutTheRegistrysProxyTheEnvironmentsProxyIsFollowed) {
    if (!std::filesystem::exists(kTinyproxyPath))
        GTEST_SKIP() << "tinyproxy is not installed at " << kTinyproxyPath << " (scripts/install-deps.sh installs it)";
    // Port 1 on loopback, where nothing is expected to listen; a case routed through it would fail
    // the post or its checks.
    const std::string unreachable = "127.0.0.1:1";
    const struct {
        const char* name;
        const char* registryValues;  // nullptr: no registry file
        std::vector<std::pair<std::string, std::string>> environment;
        // In "ProxyEnable off" the registry's unreachable proxy is ignored, so the environment's
        // proxy carries the post. In the last case the registry's override sends loopback direct
        // and the environment's proxy is not consulted.
        bool throughProxy;
    } cases[] = {
        {"no registry file, http_proxy", nullptr, {{"http_proxy", "http://$PROXY"}}, true},
        {"no registry file, a scheme-less http_proxy", nullptr, {{"http_proxy", "$PROXY"}}, true},
        {"no registry file, all_proxy", nullptr, {{"all_proxy", "http://$PROXY"}}, true},
        {"no registry file, no_proxy names the service", nullptr,
         {{"http_proxy", "http://" + unreachable}, {"no_proxy", "localhost,127.0.0.1"}}, false},
        {"no registry file, no proxy variable", nullptr, {}, false},
        {"ProxyEnable off", "\"ProxyEnable\"=dword:00000000\r\n\"ProxyServer\"=\"127.0.0.1:1\"\r\n",
         {{"http_proxy", "http://$PROXY"}}, true},
        {"the registry's proxy before the environment's", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"$PROXY\"\r\n",
         {{"http_proxy", "http://" + unreachable}}, true},
        {"the registry's bypass before the environment's proxy",
         "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"127.0.0.1:1\"\r\n\"ProxyOverride\"=\"127.0.0.1\"\r\n",
         {{"http_proxy", "http://$PROXY"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture fixture;
        Tinyproxy proxy(fixture.Path("proxy"));
        ASSERT_TRUE(proxy.Running()) << "tinyproxy did not start:\n" << proxy.Output();
        std::vector<std::pair<std::string, std::string>> variables;
        // The environment's values also go through RegistryValues to get this case's proxy
        // address.
        for (const auto& [name, value] : c.environment) variables.emplace_back(name, RegistryValues(value, proxy.Address()));
        // Lives for this iteration only and is destroyed at the end of the loop body.
        ProxyEnvironment environment(variables);
        CheckService service;
        // A null registryValues writes no registry file, which leaves the route to the
        // environment.
        if (c.registryValues != nullptr)
            test::WriteTextFile(fixture.Path("registry.reg"),
                                test::InternetSettingsRegistry(RegistryValues(c.registryValues, proxy.Address())));

        ASSERT_TRUE(fixture.Post(service.Url(), "<check/>"));
        ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
        const auto outcomes = fixture.recorder.Outcomes();
        ASSERT_EQ(outcomes.size(), 1u);
        // Only that an answer arrived is checked; the routes below are what differ between cases.
        EXPECT_TRUE(outcomes[0].Answer());

        const auto viaHeaders = service.ViaHeaders();
        ASSERT_EQ(viaHeaders.size(), 1u);
        EXPECT_EQ(viaHeaders[0].find("tinyproxy") != std::string::npos, c.throughProxy) << "Via: " << viaHeaders[0];
        EXPECT_EQ(proxy.Log().find("POST " + service.Url()) != std::string::npos, c.throughProxy) << proxy.Log();
    }
}

std::string Base64(const std::string& text) {
    // g_base64_encode returns a newly allocated NUL-terminated string, which is copied and then
    // released with g_free.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
    std::string result = encoded;
    g_free(encoded);
    return result;
}

// How often `part` occurs in `text`, without overlaps.
std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // A search resumes after the whole match, so overlapping occurrences count once: "aaa" holds
    // "aa" once.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The lines of `text` that begin with `start`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        // With no newline left, find gives npos and min cuts the line at the text's end, so a last
        // line without a newline is still read. A trailing newline adds no empty line because the
        // loop stops at the end.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        // rfind from position 0 tests only the beginning of the line.
        if (line.rfind(start, 0) == 0) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// A check post, a statistics post with its own Authorization and Cookie headers, and a download,
// through a proxy that wants credentials. Without the LOG switch libcurl writes nothing; with it,
// its account of the transfers is traced with every credential hidden.
TEST(SystemProxyTransfer, TheTransfersAccountIsTracedOnlyWhenAskedAndNeverHoldsCredentials) {
    if (!std::filesystem::exists(kTinyproxyPath))
        GTEST_SKIP() << "tinyproxy is not installed at " << kTinyproxyPath << " (scripts/install-deps.sh installs it)";
    ProxyEnvironment withoutProxyEnvironment;
    const std::string user = "vesker";
    const std::string password = "s3cret-pass";
    // The password alone, the Base64 of user and password as Basic authentication sends them, and
    // the two header values used below; none may show in stderr.
    const std::vector<std::string> secrets = {password, Base64(user + ":" + password), "k3y-s3cret", "c00kie-s3cret"};
    // One round with libcurl's account off and one with it on, each with a fresh fixture, proxy
    // and service.
    for (const bool logOn : {false, true}) {
        SCOPED_TRACE(logOn ? "LOG=\"1\"" : "LOG=\"0\"");
        ClientFixture fixture;
        // The proxy requires these credentials, so a transfer gets through only if it sends them.
        Tinyproxy proxy(fixture.Path("proxy"), user + " " + password);
        ASSERT_TRUE(proxy.Running()) << "tinyproxy did not start:\n" << proxy.Output();
        CheckService service;
        // With a single attempt each transfer should reach the proxy once, which the count of
        // three below relies on.
        fixture.settings.attempts = 1;
        // Turns libcurl's account of the transfers on only in the second round.
        fixture.settings.dumpTransfer = logOn;
        // The credentials sit inside the ProxyServer URL, so the client must take them from there
        // to authenticate to the proxy.
        test::WriteTextFile(fixture.Path("registry.reg"),
                            test::InternetSettingsRegistry("\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"http://" +
                                                           user + ":" + password + "@" + proxy.Address() + "\"\r\n"));

        // Everything written to stderr from here until GetCapturedStderr is collected, including
        // libcurl's verbose output.
        testing::internal::CaptureStderr();
        // WaitForOutcomes takes a running total: 1 after the post, 2 after the download; the
        // statistics post goes through PostText and adds no outcome.
        const bool posted = fixture.Post(service.Url(), "<check/>") && fixture.recorder.WaitForOutcomes(1);
        // Its own Authorization and Cookie headers check that request headers are hidden, not just
        // the proxy's credentials.
        const PostOutcome stats = PostText(service.Url("/stats"), "{}",
                                           {{"Content-Type", "application/json"}, {"Authorization", "k3y-s3cret"},
                                            {"Cookie", "id=c00kie-s3cret"}},
                                           fixture.settings);
        const bool loaded = fixture.Download(service.Url("/packages/pkg.zip"), fixture.Path("download/pkg.zip")) &&
                            fixture.recorder.WaitForOutcomes(2);
        const std::string trace = testing::internal::GetCapturedStderr();

        // Asserted only after the capture ends, so stderr is not left captured and the failure
        // message can show the trace.
        ASSERT_TRUE(posted && loaded) << trace;
        const auto outcomes = fixture.recorder.Outcomes();
        ASSERT_EQ(outcomes.size(), 2u);
        EXPECT_TRUE(outcomes[0].Answer());
        EXPECT_TRUE(stats.answer);
        EXPECT_EQ(outcomes[1].end, DownloadEnd::Done);
        // Each of the three requests should appear in the proxy log with its absolute URL.
        EXPECT_EQ(CountOf(proxy.Log(), "http://127.0.0.1:"), 3u) << "all three went through the proxy:\n" << proxy.Log();

        // Checked in both rounds: no credential may reach stderr, in libcurl's lines or anywhere
        // else.
        for (const std::string& secret : secrets) EXPECT_EQ(trace.find(secret), std::string::npos) << secret << "\n" << trace;
        // libcurl's verbose output marks sent headers with "> ", received headers with "< " and
        // its own notes with "* ".
        const auto sent = LinesStartingWith(trace, "> ");
        const auto received = LinesStartingWith(trace, "< ");
        const auto told = LinesStartingWith(trace, "* ");
        if (!logOn) {
            // With the log off no such line may appear; continue skips the checks that need the
            // account.
            EXPECT_TRUE(sent.empty() && received.empty() && told.empty()) << trace;
            EXPECT_EQ(trace.find("Authorization"), std::string::npos) << trace;
            continue;
        }
        // The newlines on both sides make each match a whole header line; all three requests
        // carried proxy credentials, shown only as ***.
        EXPECT_EQ(CountOf(trace, "\n> Proxy-Authorization: ***\n"), 3u) << trace;
        // Only the statistics post sets Authorization and Cookie, so each should appear masked
        // exactly once.
        EXPECT_EQ(CountOf(trace, "\n> Authorization: ***\n"), 1u) << trace;
        EXPECT_EQ(CountOf(trace, "\n> Cookie: ***\n"), 1u) << trace;
        // Three 200 responses show that each transfer got past the proxy's authentication.
        EXPECT_EQ(CountOf(trace, "\n< HTTP/1.1 200 OK\n"), 3u) << trace;
        EXPECT_FALSE(told.empty()) << trace;
    }
}

}  // namespace
}  // namespace vesker
