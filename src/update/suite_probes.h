#pragma once

#include <string>

namespace vesker {

// The suite's uninstall entry under the local-machine root.
inline constexpr const char* kSuiteUninstallKey =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{E71B40D2-5A3C-4F19-9B2D6C08A4E1F357})";

// True when the updater runs from inside the user's private temporary folder: that folder's
// path occurs in `programFolder`, both with their symbolic links resolved.
bool IsRunningFromTemp(const std::wstring& programFolder);

// True when the suite's uninstall entry exists.
bool IsSuiteInstalled();

}  // namespace vesker
