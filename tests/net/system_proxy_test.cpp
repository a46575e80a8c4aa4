#include "net/system_proxy.h"

#include <string>

#include <gtest/gtest.h>

#include "support/registry_file.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vesker {
namespace {

using test::InternetSettingsRegistry;
using test::ScopedEnv;
using test::ScratchFolder;
using test::WriteTextFile;

TEST(ProxyBypass, EntriesAreTestedAgainstTheUrlCutBeforeItsLastSlash) {
    const struct {
        const char* url;
        const char* bypassList;
        bool bypassed;
    } cases[] = {
        {"http://10.2.3.4/check/ask.php", "*.example.org;10.*", true},   // "10." is in the cut URL
        {"http://192.168.1.1/check", "*.example.org;10.*", false},
        {"http://updates.example.org/x/y", "*.example.org", true},       // after the last "*"
        {"http://updates.example.org/x/y", "*.example.org*", true},      // nothing after the last "*"
        {"http://host/any", "*", true},                                  // an empty part bypasses everything
        {"http://host/check", "check", false},                           // the file name is cut off
        {"http://host/folder/check", "folder", true},
        {"http://host", "host", false},                                  // a bare host is cut to "http:/"
        {"http://HOST/a", "host", false},                                // byte-wise, case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " with " + c.bypassList);
        EXPECT_EQ(IsProxyBypassed(c.url, c.bypassList), c.bypassed);
    }
}

TEST(ProxyBypass, EmptyEntriesAreSkippedAndLocalMeansHostsWithoutADot) {
    const struct {
        const char* url;
        const char* bypassList;
        bool bypassed;
    } cases[] = {
        {"http://host/any", "other;;more", false},
        {"http://10.2.3.4/check", "*.example.org;", false},              // a trailing ";"
        {"http://10.2.3.4/check", ";10.*", true},
        {"http://10.2.3.4/check", " ; ;", false},                         // spaces only
        {"http://10.2.3.4/check", "", false},
        {"http://intranet/check", "<local>", true},
        {"http://localhost:8080/a/b", "*.example.org;<local>", true},
        {"http://user@buildhost:81/x", " <LOCAL> ", true},
        {"http://127.0.0.1/check", "<local>", false},
        {"http://updates.example.org/check", "<local>", false},
        {"http://[::1]:80/check", "<local>", false},                     // an address, not a name
        {"http://example.org/local/x", "<local>", false},               // the host, not the path
        {"http://example.org/local/x", "local", true},                  // other entries as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " with " + c.bypassList);
        EXPECT_EQ(IsProxyBypassed(c.url, c.bypassList), c.bypassed);
    }
}

TEST(ProxyServerForUrl, PicksTheEntryForTheUrlsSchemeElseAPlainOne) {
    const struct {
        const char* url;
        const char* proxyServer;
        const char* proxy;
    } cases[] = {
        {"http://h/a", "p:1", "p:1"},
        {"https://h/a", "p:1", "p:1"},
        {"http://h/a", "http=hp:80;https=sp:443", "hp:80"},
        {"https://h/a", "http=hp:80;https=sp:443", "sp:443"},
        {"HTTPS://h/a", " HTTP = hp:80 ; Https = sp:443 ;", "sp:443"},
        {"https://h/a", "http=hp:80", ""},                               // none for the scheme
        {"https://h/a", "http=hp:80;p:1", "p:1"},                        // a plain entry serves the rest
        {"http://h/a", "p:1;http=hp:80", "hp:80"},                       // the scheme's entry first
        {"http://h/a", "ftp=fp:21;socks=sp:1080", ""},
        {"http://h/a", "http=;p:1", "p:1"},                              // an entry naming no server
        {"http://h/a", "", ""},
        {"http://h/a", ";", ""},
        {"http://h/a", " ; ; ", ""},
        {"http://h/a", "=", ""},
        {"h/a", "http=hp:80", ""},                                       // no scheme in the URL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " with " + c.proxyServer);
        EXPECT_EQ(ProxyServerForUrl(c.url, c.proxyServer), c.proxy);
    }
}

TEST(SystemProxy, ReadsTheUserSettingsFromTheRegistryFile) {
    const struct {
        const char* name;
        const char* values;
        bool result;
        bool inUse;
        const char* proxy;
    } cases[] = {
        {"on, not bypassed", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"proxy.kvo.example:8080\"\r\n\"ProxyOverride\"=\"*.example.org\"\r\n",
         true, true, "proxy.kvo.example:8080"},
        {"on, bypassed by 10.*", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"p:1\"\r\n\"ProxyOverride\"=\"*.example.org;10.*\"\r\n",
         true, false, "p:1"},
        {"on, empty bypass list", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"p:1\"\r\n\"ProxyOverride\"=\"\"\r\n", true, true, "p:1"},
        {"off", "\"ProxyEnable\"=dword:00000000\r\n\"ProxyServer\"=\"p:1\"\r\n\"ProxyOverride\"=\"\"\r\n", false, false, ""},
        {"no bypass value", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"p:1\"\r\n", true, true, "p:1"},
        {"trailing ; in the bypass list",
         "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"p:1\"\r\n\"ProxyOverride\"=\"*.example.org;\"\r\n", true, true, "p:1"},
        {"per-scheme form", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"http=hp:80;https=sp:443\"\r\n", true, true,
         "http=hp:80;https=sp:443"},
        {"per-scheme form without http", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"https=sp:443\"\r\n", true, false,
         "https=sp:443"},
        {"empty server", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"\"\r\n", true, false, ""},
        {"server only ;", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\";\"\r\n", true, false, ";"},
        {"no server value", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyOverride\"=\"\"\r\n", false, false, ""},
        {"no enable value", "\"ProxyServer\"=\"p:1\"\r\n\"ProxyOverride\"=\"\"\r\n", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        WriteTextFile(scratch / "registry.reg", InternetSettingsRegistry(c.values));
        ScopedEnv registry("VESKER_REGISTRY", scratch / "registry.reg");
        std::string proxy;
        bool inUse = false;
        EXPECT_EQ(GetSystemProxy("http://10.2.3.4/check/ask.php", proxy, inUse), c.result);
        EXPECT_EQ(inUse, c.inUse);
        EXPECT_EQ(proxy, c.proxy);
    }
}

TEST(SystemProxy, NoRegistryFileMeansNoProxy) {
    ScratchFolder scratch;
    ScopedEnv registry("VESKER_REGISTRY", scratch / "missing.reg");
    std::string proxy;
    bool inUse = false;
    EXPECT_FALSE(GetSystemProxy("http://host/a", proxy, inUse));
}

}  // namespace
}  // namespace vesker
