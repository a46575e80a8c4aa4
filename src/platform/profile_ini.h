#pragma once

#include <string>

namespace vesker::platform {

// Reads one value of an INI file as the Windows private-profile reader does: section and
// key names match without regard to letter case, blanks around names and values are
// dropped, lines starting with ";" or "#" are comments, the first matching section and key
// win, and the value is cut to 259 characters. Empty text when the file, section or key
// is missing.
std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key);

}  // namespace vesker::platform
