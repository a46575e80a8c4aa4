#pragma once

#include <string>
#include <string_view>

namespace vesker::platform {

// The character set of narrow text: the one of the user's locale (LC_ALL, LC_CTYPE, LANG),
// as iconv names it. The C/POSIX locale counts as UTF-8.
const std::string& NarrowCharset();

// The character set of the named locale ("" is the user's); "UTF-8" for C, POSIX and
// any name that is not a usable locale.
std::string CharsetOfLocale(const char* localeName);

// Decodes text in the given character set. A byte sequence that cannot be decoded becomes
// U+FFFD and the conversion goes on after it.
std::wstring DecodeText(std::string_view text, const std::string& charset);

// Encodes wide text in the given character set. A character the set lacks becomes its
// default character "?". Returns false (and leaves `out` alone) when the set is unknown.
bool EncodeText(std::wstring_view text, const std::string& charset, std::string& out);

}  // namespace vesker::platform
