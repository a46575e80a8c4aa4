#pragma once

#include <memory>
#include <string>

#include "platform/page_host.h"
#include "platform/window_host.h"

namespace vesker::platform {

// The window and the page the updater shows itself in; both may be one object.
struct DesktopHosts {
    std::shared_ptr<WindowHost> window;
    std::shared_ptr<PageHost> page;
};

// The hosts for this run: the desktop window with its web page when a display can be
// opened, else the headless host. `programFolder` ends with "/" and holds installer/.
DesktopHosts CreateDesktopHosts(const std::string& programFolder);

}  // namespace vesker::platform
