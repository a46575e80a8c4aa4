#include "net/transfer_settings.h"

#include <cstdlib>

#include "config/config_store.h"
#include "net/system_proxy.h"
#include "platform/desktop_proxy.h"

namespace vesker {

namespace {

constexpr long kDefaultPostTimeoutSeconds = 30;
// A download that receives nothing for this long is stalled, when the configuration sets no time.
constexpr long kDefaultStallSeconds = 10;
constexpr const char* kLogOn = "1";

}  // namespace

PostSettings ReadPostSettings(const std::string& configPath) {
    ConfigStore config;
    config.Load(configPath);
    PostSettings settings;
    const long timeout = std::atol(config.GetConnectTimeout().c_str());
    // "0" (or nothing usable) would let a check that is never answered block every later one.
    settings.timeoutSeconds = timeout > 0 ? timeout : kDefaultPostTimeoutSeconds;
    settings.caFile = config.GetCaFile();
    settings.dumpTransfer = config.GetLogSwitch() == kLogOn;
    return settings;
}

long StallSeconds(const DownloadSettings& settings) {
    return settings.timeoutSeconds > 0 ? settings.timeoutSeconds : kDefaultStallSeconds;
}

DownloadSettings ReadDownloadSettings(const std::string& configPath) {
    ConfigStore config;
    config.Load(configPath);
    DownloadSettings settings;
    if (std::string attempts = config.GetRetryConnectTimes(); !attempts.empty()) settings.attempts = std::atoi(attempts.c_str());
    if (std::string folder = config.GetDownloadPath(); !folder.empty()) settings.folder = folder;
    if (std::string timeout = config.GetConnectTimeout(); !timeout.empty()) settings.timeoutSeconds = std::atol(timeout.c_str());
    settings.caFile = config.GetCaFile();
    settings.dumpTransfer = config.GetLogSwitch() == kLogOn;
    return settings;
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
