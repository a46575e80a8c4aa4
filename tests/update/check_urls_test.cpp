/*
 * Tests that BuildUrlList swaps its two URLs exactly when the registry file named by
 * VESKER_REGISTRY enables the gw.kvo.example proxy.
 */
#include "update/check_urls.h"

#include <string>
#include <vector>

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

TEST(CheckUrls, TheMakersProxyPutsTheDefaultUrlFirst) {
    // A ProxyOverride of "*" still expects the swap, so the cases treat the override as
    // irrelevant.
    const struct {
        const char* name;
        const char* values;
        bool defaultFirst;
    } cases[] = {
        {"kvo proxy in use", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"gw.kvo.example:80\"\r\n\"ProxyOverride\"=\"*.example.org\"\r\n", true},
        {"kvo proxy bypassed for the URL", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"gw.kvo.example:80\"\r\n\"ProxyOverride\"=\"*\"\r\n", true},
        {"other proxy", "\"ProxyEnable\"=dword:00000001\r\n\"ProxyServer\"=\"gw.corp.example:80\"\r\n\"ProxyOverride\"=\"\"\r\n", false},
        {"kvo proxy switched off", "\"ProxyEnable\"=dword:00000000\r\n\"ProxyServer\"=\"gw.kvo.example:80\"\r\n\"ProxyOverride\"=\"\"\r\n", false},
        {"no settings", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps one case's registry file from leaking into the next.
        ScratchFolder scratch;
        WriteTextFile(scratch / "registry.reg", InternetSettingsRegistry(c.values));
        // Restored at the end of each iteration, along with the folder.
        ScopedEnv registry("VESKER_REGISTRY", scratch / "registry.reg");
        std::vector<std::string> urls = BuildUrlList("http://a.example/u", "");
        std::vector<std::string> expected = {"http://a.example/u", ""};
        if (c.defaultFirst) std::swap(expected[0], expected[1]);
        EXPECT_EQ(urls, expected);
    }
}

}  // namespace
}  // namespace vesker
