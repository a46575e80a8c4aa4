#include "net/curl_handles.h"

#include <mutex>

namespace vesker {

void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

CurlEasy MakeCurlEasy() {
    EnsureCurlInitialised();
    return CurlEasy(curl_easy_init());
}

}  // namespace vesker
