#include "net/curl_handles.h"

#include <mutex>

namespace vesker {

namespace {

constexpr const char* kWebProtocols = "http,https";

}  // namespace

void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

CurlEasy MakeCurlEasy() {
    EnsureCurlInitialised();
    CurlEasy handle(curl_easy_init());
    if (handle && (curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, kWebProtocols) != CURLE_OK ||
                   curl_easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols) != CURLE_OK))
        handle.reset();  // a handle that could reach other schemes is never handed out
    return handle;
}

}  // namespace vesker
