#pragma once

#include <optional>
#include <string>

#include "platform/desktop_hosts.h"

namespace vesker::platform {

// The toolkit window with its web page, or nothing when no display can be opened.
// `programFolder` ends with "/" and holds installer/.
std::optional<DesktopHosts> CreateDesktopHosts(const std::string& programFolder);

}  // namespace vesker::platform
