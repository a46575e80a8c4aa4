/*
 * Checks how locale names map to language ids, and which locale variable decides the system's
 * default language.
 */
#include "platform/system_language.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace vesker::platform {
namespace {

using test::ScopedEnv;

TEST(SystemLanguageTest, LocaleNamesMapToLanguageIds) {
    struct Case {
        const char* locale;
        std::uint16_t id;
    } cases[] = {
        {"zh_CN.UTF-8", kLangChineseChina}, {"zh_CN", kLangChineseChina}, {"zh_CN.GB18030@stroke", kLangChineseChina},
        {"zh_TW.UTF-8", kLangChineseTaiwan}, {"zh_HK.UTF-8", kLangEnglishUs}, {"en_US.UTF-8", kLangEnglishUs},
        {"C", kLangEnglishUs},               {"zh", kLangEnglishUs},
    };
    // Only the part before a dot or @ counts. Only zh_CN and zh_TW give Chinese ids, while zh_HK,
    // C and a bare zh fall back to US English.
    for (const Case& c : cases) EXPECT_EQ(LanguageIdOfLocale(c.locale), c.id) << c.locale;
}

TEST(SystemLanguageTest, FirstSetVariableDecides) {
    ScopedEnv lang("LANG", "zh_CN.UTF-8");
    {
        ScopedEnv all("LC_ALL", "en_US.UTF-8");
        ScopedEnv messages("LC_MESSAGES", "zh_CN.UTF-8");
        // LC_ALL comes before LC_MESSAGES, and LC_MESSAGES comes before LANG.
        EXPECT_EQ(SystemDefaultLanguageId(), kLangEnglishUs);
    }
    {
        // An empty LC_ALL counts as unset, so LC_MESSAGES decides.
        ScopedEnv all("LC_ALL", "");
        ScopedEnv messages("LC_MESSAGES", "zh_TW.UTF-8");
        EXPECT_EQ(SystemDefaultLanguageId(), kLangChineseTaiwan);
    }
    ScopedEnv all("LC_ALL", std::nullopt);
    ScopedEnv messages("LC_MESSAGES", std::nullopt);
    EXPECT_EQ(SystemDefaultLanguageId(), kLangChineseChina);
}

}  // namespace
}  // namespace vesker::platform
