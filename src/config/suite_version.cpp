/*
 * Reads one key from an INI-style version file and appends it to the caller's text.
 */
#include "config/suite_version.h"

#include "platform/profile_ini.h"

namespace vesker {

void ReadSuiteVersion(const std::string& path, std::string& version) {
    version += platform::ReadProfileString(path, "WinVersion", "PCVersNum");
}

}  // namespace vesker
