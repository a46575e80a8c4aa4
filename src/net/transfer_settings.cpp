#include "net/transfer_settings.h"

#include <cstdlib>

#include "config/config_store.h"
#include "net/system_proxy.h"

namespace vesker {

long PostTimeoutSeconds(const std::string& configPath) {
    ConfigStore config;
    config.Load(configPath);
    std::string timeout = config.GetConnectTimeout();
    return timeout.empty() ? 30 : std::atol(timeout.c_str());
}

DownloadSettings ReadDownloadSettings(const std::string& configPath) {
    ConfigStore config;
    config.Load(configPath);
    DownloadSettings settings;
    if (std::string attempts = config.GetRetryConnectTimes(); !attempts.empty()) settings.attempts = std::atoi(attempts.c_str());
    if (std::string folder = config.GetDownloadPath(); !folder.empty()) settings.folder = folder;
    if (std::string timeout = config.GetConnectTimeout(); !timeout.empty()) settings.timeoutSeconds = std::atol(timeout.c_str());
    return settings;
}

std::string ProxyFor(const std::string& url) {
    std::string proxy;
    bool inUse = false;
    if (GetSystemProxy(url, proxy, inUse) && inUse) return ProxyServerForUrl(url, proxy);
    return {};
}

}  // namespace vesker
