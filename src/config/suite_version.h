#pragma once

#include <string>

namespace vesker {

// Appends the suite version (key PCVersNum of section WinVersion) of the version file at
// the path to `version`. Appends nothing when the file, the section or the key is missing.
void ReadSuiteVersion(const std::string& path, std::string& version);

}  // namespace vesker
