#include "net/transfer_settings.h"

#include "net/system_proxy.h"
#include "platform/desktop_proxy.h"

namespace vesker {

namespace {

constexpr long kDefaultPostTimeoutSeconds = 30;
// A download that receives nothing for this long is stalled, when the configuration sets no time.
constexpr long kDefaultStallSeconds = 10;

}  // namespace

long PostTimeoutSeconds(const TransferSettings& settings) {
    // "0" (or nothing usable) would let a check that is never answered block every later one.
    return settings.connectTimeoutSeconds > 0 ? settings.connectTimeoutSeconds : kDefaultPostTimeoutSeconds;
}

long StallSeconds(const TransferSettings& settings) {
    return settings.connectTimeoutSeconds > 0 ? settings.connectTimeoutSeconds : kDefaultStallSeconds;
}

std::string ProxyFor(const std::string& url) {
    std::string proxy;
    bool inUse = false;
    if (GetSystemProxy(url, proxy, inUse)) return inUse ? ProxyServerForUrl(url, proxy) : std::string();
    return platform::DesktopProxyFor(url);
}

void UseProxyFor(CURL* handle, const std::string& url) {
    const std::string proxy = ProxyFor(url);
    // "" as the proxy goes direct whatever the environment says; the list of hosts that go
    // direct is the decision's own, never the environment's no_proxy.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy.empty() ? "*" : "");
}

}  // namespace vesker
