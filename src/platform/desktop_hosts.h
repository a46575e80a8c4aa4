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

}  // namespace vesker::platform

// The desktop module's one entry: makes the toolkit window and its web page for the program
// folder (ending with "/", holding installer/). False, and `hosts` untouched, when no display
// can be opened.
extern "C" bool vesker_create_desktop_hosts(const char* programFolder, vesker::platform::DesktopHosts* hosts);
