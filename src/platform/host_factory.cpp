/*
 * Builds both desktop hosts from one shared headless host that serves as window and page at once.
 */
#include "platform/host_factory.h"

#include "platform/headless_host.h"

namespace vesker::platform {

DesktopHosts CreateDesktopHosts() {
    auto headless = std::make_shared<HeadlessHost>();
    return {headless, headless};
}

}  // namespace vesker::platform
