#pragma once

#include <string>
#include <string_view>

namespace vesker {

// Narrow text is in the locale's character set (the C locale counts as UTF-8); wide text
// is std::wstring. A conversion that cannot be done yields empty text.

// Narrow to wide; a leading U+FEFF is removed.
std::wstring AnsiToWide(std::string_view text);

// Wide to narrow, up to the first zero character; characters the set lacks become "?".
std::string WideToAnsi(std::wstring_view text);

// UTF-8 to narrow; characters the set lacks become "?".
std::string Utf8ToAnsi(std::string_view utf8);
// Narrow to UTF-8, for what leaves the machine as UTF-8 (statistics): each character of the
// locale's set as itself, every byte sequence that set cannot decode as U+FFFD. Zero bytes stay.
std::string AnsiToUtf8(std::string_view text);
// Wide to UTF-8 and back, whatever the locale: the web view speaks UTF-8.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view utf8);

// The text with every byte that does not belong to a well-formed UTF-8 character replaced by
// U+FFFD, so that strict readers take it; well-formed text, zero bytes included, is unchanged.
std::string MakeValidUtf8(std::string_view text);

}  // namespace vesker
