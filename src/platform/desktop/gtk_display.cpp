#include "platform/desktop/gtk_display.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <mutex>

namespace vesker::platform {

namespace {

bool DisplayIsSet() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

bool OpenDesktopDisplay() {
    static std::once_flag once;
    static bool opened = false;
    std::call_once(once, [] { opened = DisplayIsSet() && gtk_init_check(nullptr, nullptr); });
    return opened;
}

}  // namespace vesker::platform
