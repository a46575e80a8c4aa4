#pragma once

#include <cstdint>
#include <string>

namespace vesker::platform {

constexpr std::uint16_t kLangChineseChina = 0x0804;
constexpr std::uint16_t kLangChineseTaiwan = 0x0404;
constexpr std::uint16_t kLangEnglishUs = 0x0409;

// The Windows language identifier of a locale name such as "zh_CN.UTF-8": 0x0804 for
// zh_CN, 0x0404 for zh_TW, 0x0409 for every other name.
std::uint16_t LanguageIdOfLocale(const std::string& localeName);

// The language identifier of the first set of LC_ALL, LC_MESSAGES and LANG.
std::uint16_t SystemDefaultLanguageId();

}  // namespace vesker::platform
