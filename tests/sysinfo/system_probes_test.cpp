/*
 * Tests the system probes: a fixed OS description, the choice of MAC address among adapters, the
 * format of this machine's MAC text, and the language taken from locale variables.
 */
#include "sysinfo/system_probes.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/scoped_env.h"

namespace vesker {
namespace {

using test::ScopedEnv;

TEST(SystemProbesTest, OsDescriptionIsFixed) { EXPECT_EQ(GetOsDescription(), "Windows-5.1-Service Pack 3"); }

TEST(SystemProbesTest, MacAddressPrefersPhysicalAdaptersWithAnAddressByName) {
    using platform::NetworkAdapter;
    const NetworkAdapter ifb0{"ifb0", {0x0E, 0x26, 0xB5, 0xA7, 0x71, 0x9A}, false};
    const NetworkAdapter docker0{"docker0", {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02}, false};
    const NetworkAdapter tunnel{"tunl0", {0, 0, 0, 0}, false};
    const NetworkAdapter tun0{"tun0", {}, false};
    const NetworkAdapter eth0{"eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, true};
    const NetworkAdapter eth1{"eth1", {0xF0, 0x0D, 0xBE, 0xEF, 0x00, 0x01}, true};
    const NetworkAdapter wlan0{"wlan0", {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45}, true};
    const NetworkAdapter unplugged{"enp0s1", {0, 0, 0, 0, 0, 0}, true};
    // The cases expect adapters with true as their third field to win over those with false.
    // Within a group, the lowest name with a non-empty, non-zero address wins.
    struct Case {
        const char* name;
        std::vector<NetworkAdapter> adapters;
        std::string expected;
    } cases[] = {
        {"virtual ones listed first", {ifb0, docker0, eth0}, "001a2b3c4d5e"},
        {"physical ones in unsorted order", {wlan0, eth1, ifb0, eth0}, "001a2b3c4d5e"},
        {"a physical one with a zero address", {unplugged, tunnel, wlan0}, "abcdef012345"},
        {"only virtual ones, by name", {tunnel, ifb0, tun0, docker0}, "0242ac110002"},
        {"only zero or missing addresses", {tunnel, tun0, unplugged}, ""},
        {"none at all", {}, ""},
        {"any address length", {{"ib0", {0x80, 0, 0, 0x48, 0xFE}, true}}, "80000048fe"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseMacAddressText(c.adapters), c.expected) << c.name;
}

TEST(SystemProbesTest, MacAddressOfThisMachineIsHexOrEmpty) {
    // Matches empty text or any number of lowercase hex pairs.
    EXPECT_TRUE(std::regex_match(GetMacAddressText(), std::regex("([0-9a-f]{2})*")));
}

TEST(SystemProbesTest, OnlyChineseChinaIsChinese) {
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both are unset for LANG to decide.
    ScopedEnv all("LC_ALL", std::nullopt);
    ScopedEnv messages("LC_MESSAGES", std::nullopt);
    // zh_TW is the same language as zh_CN but a different region, and it still gives "ENGLISH".
    for (auto [locale, expected] : {std::pair{"zh_CN.UTF-8", "CHINESE"}, {"zh_TW.UTF-8", "ENGLISH"}, {"en_GB.UTF-8", "ENGLISH"}}) {
        // Set inside the loop, so each value is restored at the end of its own iteration.
        ScopedEnv lang("LANG", locale);
        EXPECT_EQ(GetSystemLanguage(), expected) << locale;
    }
}

}  // namespace
}  // namespace vesker
