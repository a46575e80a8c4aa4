#pragma once

#include <filesystem>
#include <string>

#include "update/zip_builder.h"

namespace vesker::test {

// The suite's setter as a package entry: install/install.exe, a shell script (mode 0755)
// that appends one line to the file named by $SETTER_LOG: `tag` (letters and spaces, may be
// empty), its arguments joined by spaces, "|" and the folder it runs in. When $SETTER_GO
// names a file, the script first waits (up to 30 s) until that file exists.
ZipItem SetterItem(const std::string& tag = "");

// The report line the setter writes when called with `arguments` in `folder`.
std::string SetterReportLine(const std::string& arguments, const std::filesystem::path& folder,
                             const std::string& tag = "");

}  // namespace vesker::test
