/*
 * call_once runs the display check and gtk_init_check a single time, and every later call returns
 * that stored result.
 */
#include "platform/desktop/gtk_display.h"

#include <gtk/gtk.h>

#include <mutex>

#include "platform/desktop_module.h"

namespace vesker::platform {

bool OpenDesktopDisplay() {
    static std::once_flag once;
    static bool opened = false;
    std::call_once(once, [] { opened = DesktopDisplayIsSet() && gtk_init_check(nullptr, nullptr); });
    return opened;
}

}  // namespace vesker::platform
