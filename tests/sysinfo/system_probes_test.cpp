#include "sysinfo/system_probes.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/scoped_env.h"

namespace vesker {
namespace {

using test::ScopedEnv;

TEST(SystemProbesTest, OsDescriptionIsFixed) { EXPECT_EQ(GetOsDescription(), "Windows-5.1-Service Pack 3"); }

TEST(SystemProbesTest, FirstAdapterWithAnAddressGivesLowerCaseHex) {
    using Adapters = std::vector<platform::HardwareAddress>;
    struct Case {
        Adapters adapters;
        std::string expected;
    } cases[] = {
        {{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}, "001a2b3c4d5e"},
        {{{}, {0xF0, 0x0D, 0xBE, 0xEF, 0x00, 0x01}, {0x11, 0x22}}, "f00dbeef0001"},
        {{{0xAB, 0xCD}}, "abcd"},
        {{{}, {}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFirstAdapterAddress(c.adapters), c.expected);
}

TEST(SystemProbesTest, MacAddressOfThisMachineIsHexOrEmpty) {
    EXPECT_TRUE(std::regex_match(GetMacAddressText(), std::regex("([0-9a-f]{2})*")));
}

TEST(SystemProbesTest, OnlyChineseChinaIsChinese) {
    ScopedEnv all("LC_ALL", std::nullopt);
    ScopedEnv messages("LC_MESSAGES", std::nullopt);
    for (auto [locale, expected] : {std::pair{"zh_CN.UTF-8", "CHINESE"}, {"zh_TW.UTF-8", "ENGLISH"}, {"en_GB.UTF-8", "ENGLISH"}}) {
        ScopedEnv lang("LANG", locale);
        EXPECT_EQ(GetSystemLanguage(), expected) << locale;
    }
}

}  // namespace
}  // namespace vesker
