// The user's proxy settings as the real client follows them: a real HTTP proxy (tinyproxy) on
// 127.0.0.1 beside a local service standing for the update server, and a check post from the
// HttpClient for each registry case. A request that went through the proxy carries its Via
// header at the service and is named in the proxy's log.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/child_process.h"
#include "net/client_fixture.h"
#include "net/local_http_server.h"
#include "support/registry_file.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vesker {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ClientFixture;
using test::ScopedEnv;

constexpr const char* kTinyproxyPath = "/usr/bin/tinyproxy";
constexpr const char* kServiceAnswer = "<answer>checked</answer>";
constexpr int kStartAttempts = 3;

// A port on 127.0.0.1 that nothing listens on at the moment of asking.
int FreeLoopbackPort() {
    int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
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
    bool connected = connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(socketFd);
    return connected;
}

// tinyproxy in the foreground on a free 127.0.0.1 port, configured and logging in `folder`;
// stopped (SIGTERM, then SIGKILL) and waited for when the object goes out of scope.
class Tinyproxy {
public:
    explicit Tinyproxy(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        for (int attempt = 0; attempt < kStartAttempts && !process_; ++attempt) TryStart();
    }
    ~Tinyproxy() {
        if (process_) process_->Stop(SIGTERM);
    }
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    bool Running() const { return process_ != nullptr; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Log() const { return test::ReadTextFile(folder_ / "tinyproxy.log"); }
    std::string Output() const { return test::ReadTextFile(folder_ / "tinyproxy.out"); }

private:
    // Starts it on a port that was free a moment ago; keeps it when it listens there.
    void TryStart() {
        port_ = FreeLoopbackPort();
        const std::filesystem::path config = folder_ / "tinyproxy.conf";
        test::WriteTextFile(config, "Port " + std::to_string(port_) +
                                        "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 10\n"
                                        "LogLevel Info\nLogFile \"" + (folder_ / "tinyproxy.log").string() + "\"\n");
        auto process = std::make_unique<ChildProcess>(kTinyproxyPath, std::vector<std::string>{"-d", "-c", config.string()},
                                                      test::EnvironmentWith({}, {}), (folder_ / "tinyproxy.out").string());
        const bool listening = test::WaitUntil([&] { return process->WaitForExit(0ms) || AcceptsConnections(port_); }, 10s) &&
                               !process->WaitForExit(0ms);
        if (listening) process_ = std::move(process);
        else process->Stop(SIGKILL);
    }

    std::filesystem::path folder_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

// The update service: answers every check post and keeps the Via header of each.
class CheckService {
public:
    CheckService()
        : server_([this](httplib::Server& server) {
              server.Post("/check/ask", [this](const httplib::Request& request, httplib::Response& response) {
                  std::lock_guard lock(mutex_);
                  viaHeaders_.push_back(request.get_header_value("Via"));
                  response.set_content(kServiceAnswer, "text/plain");
              });
          }) {}

    std::string Url() const { return server_.Url("/check/ask"); }
    std::vector<std::string> ViaHeaders() {
        std::lock_guard lock(mutex_);
        return viaHeaders_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> viaHeaders_;
    test::LocalHttpServer server_;
};

// The proxy variables of the environment would steer libcurl on their own; the registry alone decides here.
class WithoutProxyEnvironment {
public:
    WithoutProxyEnvironment() {
        for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            unset_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> unset_;
};

// The Internet Settings values with "$PROXY" replaced by the proxy's address.
std::string RegistryValues(std::string values, const std::string& proxyAddress) {
    const std::string placeholder = "$PROXY";
    for (auto at = values.find(placeholder); at != std::string::npos; at = values.find(placeholder, at))
        values.replace(at, placeholder.size(), proxyAddress);
    return values;
}

TEST(SystemProxyTransfer, CheckPostsGoThroughTheProxyUnlessTheSettingsBypassIt) {
    if (!std::filesystem::exists(kTinyproxyPath))
        GTEST_SKIP() << "tinyproxy is not installed at " << kTinyproxyPath << " (scripts/install-deps.sh installs it)";
    WithoutProxyEnvironment withoutProxyEnvironment;
    const struct {
        const char* name;
        const char* values;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture fixture;
        Tinyproxy proxy(fixture.Path("proxy"));
        ASSERT_TRUE(proxy.Running()) << "tinyproxy did not start:\n" << proxy.Output();
        CheckService service;
        fixture.WriteConfig(service.Url(), service.Url());
        test::WriteTextFile(fixture.Path("registry.reg"),
                            test::InternetSettingsRegistry(RegistryValues(c.values, proxy.Address())));

        ASSERT_TRUE(fixture.StartClient().StartPost(service.Url(), "<check/>"));
        ASSERT_TRUE(fixture.recorder.WaitForOutcomes());
        const auto outcomes = fixture.recorder.Outcomes();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].code, kCheckResponse) << outcomes[0].text;
        EXPECT_EQ(outcomes[0].text, kServiceAnswer);

        const auto viaHeaders = service.ViaHeaders();
        ASSERT_EQ(viaHeaders.size(), 1u);
        EXPECT_EQ(viaHeaders[0].find("tinyproxy") != std::string::npos, c.throughProxy) << "Via: " << viaHeaders[0];
        EXPECT_EQ(proxy.Log().find("POST " + service.Url()) != std::string::npos, c.throughProxy) << proxy.Log();
    }
}

}  // namespace
}  // namespace vesker
