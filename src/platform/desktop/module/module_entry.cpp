// The desktop module's entry point, which the updater looks up once it needs a window.
#include "platform/desktop/host_factory.h"
#include "platform/desktop_hosts.h"

extern "C" __attribute__((visibility("default"))) bool vesker_create_desktop_hosts(
    const char* programFolder, vesker::platform::DesktopHosts* hosts) {
    std::optional<vesker::platform::DesktopHosts> made = vesker::platform::CreateDesktopHosts(programFolder);
    if (!made) return false;
    *hosts = std::move(*made);
    return true;
}
