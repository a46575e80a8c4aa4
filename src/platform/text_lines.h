#pragma once

#include <string_view>

namespace vesker::platform {

// Helpers shared by the readers of small Windows-style text files (INI, .reg).

// The text without blanks (space, tab, CR, LF) at either end.
std::string_view TrimBlanks(std::string_view text);

// True when both names are equal without regard to ASCII letter case, as Windows compares
// section, key and value names.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vesker::platform
