/*
 * Runs an immediate LeakSanitizer check when the build carries AddressSanitizer or LeakSanitizer;
 * otherwise the call compiles to nothing.
 */
#include "platform/leak_check.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VESKER_WITH_LEAK_SANITIZER 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
// Compilers without __has_feature signal AddressSanitizer through __SANITIZE_ADDRESS__ instead.
#define VESKER_WITH_LEAK_SANITIZER 1
#endif

#ifdef VESKER_WITH_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace vesker::platform {

void CheckForLeaksBeforeTheEnd() {
#ifdef VESKER_WITH_LEAK_SANITIZER
    __lsan_do_leak_check();
#endif
}

}  // namespace vesker::platform
