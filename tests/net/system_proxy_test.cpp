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
        {"http://host/any", "other;;more", true},                        // so does an empty entry
        {"http://host/check", "check", false},                           // the file name is cut off
        {"http://host/folder/check", "folder", true},
        {"http://host", "host", false},                                  // a bare host is cut to "http:/"
        {"http://HOST/a", "host", false},                                // byte-wise, case-sensitive
        {"http://host/a", "<local>", false},                             // no special keywords
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " with " + c.bypassList);
        EXPECT_EQ(IsProxyBypassed(c.url, c.bypassList), c.bypassed);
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
        {"no bypass value", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"p:1\"\r\n", false, true, "p:1"},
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
