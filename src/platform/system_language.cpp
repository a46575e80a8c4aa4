/*
 * Maps the process's locale settings to a language identifier, recognising only the Chinese China
 * and Taiwan locales.
 */
#include "platform/system_language.h"

#include <cstdlib>

namespace vesker::platform {

std::uint16_t LanguageIdOfLocale(const std::string& localeName) {
    // Drops the codeset and modifier, so "zh_TW.UTF-8@x" becomes "zh_TW"; a bare "zh" falls to
    // English.
    std::string territory = localeName.substr(0, localeName.find_first_of(".@"));
    if (territory == "zh_CN") return kLangChineseChina;
    if (territory == "zh_TW") return kLangChineseTaiwan;
    return kLangEnglishUs;
}

std::uint16_t SystemDefaultLanguageId() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return LanguageIdOfLocale(value);
    }
    return kLangEnglishUs;
}

}  // namespace vesker::platform
