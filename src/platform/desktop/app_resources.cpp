#include "platform/desktop/app_resources.h"

#include <gio/gio.h>

// The generated header declares C functions without saying so to C++.
extern "C" {
#include "vesker_resources.h"
}

namespace vesker {

void EnsureAppResources() {
    // A function-local static is initialised exactly once, even with concurrent callers.
    static const bool registered = [] {
        vesker_updater_register_resource();
        return true;
    }();
    (void)registered;
}

}  // namespace vesker
