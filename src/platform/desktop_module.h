#pragma once

#include <optional>
#include <string>

#include "platform/desktop_hosts.h"

namespace vesker::platform {

// The toolkit window and its web page live in a module of their own, loaded only when a window
// is first shown: a run that never shows one never maps the toolkit or the web engine.
inline constexpr const char* kDesktopModuleFile = "vesker-updater-desktop.so";

// Whether the environment names a display (X11 or Wayland) the window could be shown on.
bool DesktopDisplayIsSet();

// Loads kDesktopModuleFile from `moduleFolder` (ending with "/") once per process and makes
// the window and page through it. Nothing, with a trace line telling why, when the module
// cannot be loaded or no display can be opened.
std::optional<DesktopHosts> LoadDesktopHosts(const std::string& moduleFolder, const std::string& programFolder);

}  // namespace vesker::platform
