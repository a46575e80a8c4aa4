/*
 * Tests two proxy lookups. EnvironmentProxyFor is checked against a table of environment settings.
 * DesktopProxyFor goes through GIO's proxy resolver and falls back to the environment.
 * ProxyEnvironment clears all eight proxy variables, sets the ones a case gives, and restores
 * everything through ScopedEnv when it goes away. The two DesktopProxy tests run their checks in a
 * child process through EXPECT_EXIT, so the environment they set, and the resolver GIO picks from
 * it, stay in that child.
 */
#include "platform/desktop_proxy.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace vesker::platform {
namespace {

using test::ScopedEnv;

// Both the lower-case and capital form of each variable, so nothing from the outer environment can
// leak into a case.
constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// The proxy variables as given, every other one of them unset.
class ProxyEnvironment {
public:
    // Unsets every variable first and then sets the given pairs on top, keeping each ScopedEnv
    // alive until the object is destroyed.
    explicit ProxyEnvironment(const std::vector<std::pair<std::string, std::string>>& set) {
        for (const char* name : kProxyVariables) scoped_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        for (const auto& [name, value] : set) scoped_.push_back(std::make_unique<ScopedEnv>(name, value));
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> scoped_;
};

TEST(EnvironmentProxy, FollowsTheProxyVariablesAsLibcurlReadsThem) {
    const std::string proxy = "http://127.0.0.1:3128";
    // An expected empty string means a direct connection. all_proxy's socks5 comes back as
    // socks5h, the libcurl scheme where the proxy resolves the host name. A no_proxy entry
    // "example" also matches a.example. An entry carrying port 8080 does not match a URL on the
    // default port, so the proxy is still used.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> environment;
        const char* url;
        std::string expected;
    } cases[] = {
        {"nothing set", {}, "http://updates.example.org/check", ""},
        {"http_proxy", {{"http_proxy", proxy}}, "http://updates.example.org/check", proxy},
        {"a value without a scheme is an http proxy", {{"http_proxy", "127.0.0.1:3128"}}, "http://a.example/", proxy},
        {"credentials in the value are kept", {{"http_proxy", "http://u:p@127.0.0.1:3128"}}, "http://a.example/",
         "http://u:p@127.0.0.1:3128"},
        {"HTTP_PROXY in capitals is not read", {{"HTTP_PROXY", proxy}}, "http://a.example/", ""},
        {"http_proxy is for http only", {{"http_proxy", proxy}}, "https://a.example/", ""},
        {"https_proxy", {{"https_proxy", proxy}}, "https://a.example/", proxy},
        {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy}}, "https://a.example/", proxy},
        {"all_proxy for any scheme", {{"all_proxy", "socks5://127.0.0.1:1080"}}, "http://a.example/",
         "socks5h://127.0.0.1:1080"},
        {"the scheme's own variable before all_proxy", {{"all_proxy", "http://127.0.0.1:1"}, {"http_proxy", proxy}},
         "http://a.example/", proxy},
        {"no_proxy names the host", {{"http_proxy", proxy}, {"no_proxy", "localhost, a.example"}}, "http://a.example/x", ""},
        {"no_proxy names a domain", {{"http_proxy", proxy}, {"no_proxy", ".example"}}, "http://b.a.example/", ""},
        {"a name matches its subdomains", {{"http_proxy", proxy}, {"no_proxy", "example"}}, "http://a.example/", ""},
        {"no_proxy names another host", {{"http_proxy", proxy}, {"no_proxy", "b.example"}}, "http://a.example/", proxy},
        {"NO_PROXY", {{"http_proxy", proxy}, {"NO_PROXY", "127.0.0.2"}}, "http://127.0.0.2:8080/", ""},
        {"an address range", {{"http_proxy", proxy}, {"no_proxy", "10.0.0.0/8"}}, "http://10.1.2.3/", ""},
        {"a host with another port", {{"http_proxy", proxy}, {"no_proxy", "a.example:8080"}}, "http://a.example/", proxy},
        {"* sends everything direct", {{"http_proxy", proxy}, {"no_proxy", "*"}}, "http://a.example/", ""},
    };
    for (const auto& c : cases) {
        // The trace labels failures with the case's name, and each iteration builds its own
        // environment and restores it at the iteration's end.
        SCOPED_TRACE(c.name);
        ProxyEnvironment environment(c.environment);
        EXPECT_EQ(EnvironmentProxyFor(c.url), c.expected);
    }
}

// Runs inside the EXPECT_EXIT child, so the unrestored setenv changes only that process.
bool FollowsTheEnvironmentWithoutResolverModule() {
    setenv("GIO_USE_PROXY_RESOLVER", "dummy", 1);
    ProxyEnvironment environment({{"http_proxy", "http://127.0.0.1:3128"}, {"no_proxy", "127.0.0.2"}});
    return DesktopProxyFor("http://a.example/") == "http://127.0.0.1:3128" && DesktopProxyFor("http://127.0.0.2/").empty();
}

// Without a resolver module, GLib's default answers "direct" for everything; the environment
// then decides. The test runs in a fresh process that chose no resolver before.
TEST(DesktopProxy, WithoutAResolverModuleTheEnvironmentDecides) {
    // In the threadsafe style, gtest re-executes the test binary for the child, so GIO starts
    // fresh there instead of inheriting the parent's state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports its result as exit code 0 for pass and 1 for failure.
    EXPECT_EXIT(std::exit(FollowsTheEnvironmentWithoutResolverModule() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// GNOME's proxy settings, kept in memory: manual, an http proxy, one host left out.
bool FollowsGnomeSettings() {
    // Points GIO at GNOME's settings, kept only in this process's memory.
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // Left unset so the resolver is not forced, unlike the previous test.
    unsetenv("GIO_USE_PROXY_RESOLVER");
    // The environment names a different port (1) from the settings (3128), so each answer shows
    // which source decided it.
    ProxyEnvironment environment({{"http_proxy", std::string("http://127.0.0.1:1")}});
    GSettings* proxy = g_settings_new("org.gnome.system.proxy");
    GSettings* http = g_settings_new("org.gnome.system.proxy.http");
    g_settings_set_string(http, "host", "127.0.0.1");
    g_settings_set_int(http, "port", 3128);
    const char* const ignored[] = {"intranet.example", nullptr};
    g_settings_set_strv(proxy, "ignore-hosts", ignored);
    g_settings_set_string(proxy, "mode", "manual");
    // a.example must take the proxy from the settings; intranet.example is in ignore-hosts and
    // must fall back to the environment's proxy.
    const bool followed = DesktopProxyFor("http://a.example/") == "http://127.0.0.1:3128" &&
                          DesktopProxyFor("http://intranet.example/") == "http://127.0.0.1:1";
    g_object_unref(http);
    g_object_unref(proxy);
    return followed;
}

// On GNOME, GNOME's proxy settings decide before the environment; a host they leave out goes to
// the environment's proxy. The test runs in a fresh process that chose no resolver before.
TEST(DesktopProxy, OnGnomeTheDesktopsSettingsComeFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(FollowsGnomeSettings() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vesker::platform
