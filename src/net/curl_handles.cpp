/*
 * Wraps libcurl for transfers. Global setup runs once, easy handles are limited to http and https,
 * and Perform sorts each outcome by its HTTP status.
 */
#include "net/curl_handles.h"

#include <cctype>
#include <mutex>

namespace vesker {

namespace {

constexpr const char* kWebProtocols = "http,https";

bool StartsOnHttps(std::string_view url) {
    constexpr std::string_view kHttps = "https:";
    if (url.size() < kHttps.size()) return false;
    for (std::size_t i = 0; i < kHttps.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kHttps[i]) return false;
    return true;
}

}  // namespace

void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

CurlEasy MakeCurlEasy(std::string_view url) {
    EnsureCurlInitialised();
    CurlEasy handle(curl_easy_init());
    const char* redirectProtocols = StartsOnHttps(url) ? "https" : kWebProtocols;
    if (handle && (curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, kWebProtocols) != CURLE_OK ||
                   curl_easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols) != CURLE_OK))
        handle.reset();  // a handle that could reach other schemes is never handed out
    return handle;
}

HttpResult Perform(CURL* handle, CURLcode* errorCode) {
    CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK) {
        long status = 0;
        result = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // A completed transfer is judged by its status alone: 204 gives Success and 404 gives
        // BadStatus.
        if (result == CURLE_OK) return status >= 200 && status <= 299 ? HttpResult::Success : HttpResult::BadStatus;
    }
    // A failure of the status query lands here too, not only a failed transfer.
    if (errorCode != nullptr) *errorCode = result;
    return HttpResult::TransferFailed;
}

}  // namespace vesker
