#pragma once

#include <memory>

#include "platform/page_host.h"
#include "platform/window_host.h"

namespace vesker::platform {

// The window and the page the updater shows itself in; both may be one object.
struct DesktopHosts {
    std::shared_ptr<WindowHost> window;
    std::shared_ptr<PageHost> page;
};

// The hosts for this run: without a display that can be opened, the headless host.
DesktopHosts CreateDesktopHosts();

}  // namespace vesker::platform
