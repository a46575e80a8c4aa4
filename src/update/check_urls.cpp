/*
 * Orders the two check URLs by the system proxy for the default URL: a proxy whose text holds
 * "kvo" puts the default URL first.
 */
#include "update/check_urls.h"

#include "net/system_proxy.h"

namespace vesker {

std::vector<std::string> BuildUrlList(const std::string& url, const std::string& defaultUrl) {
    std::string proxy;
    bool inUse = false;
    bool makersProxy = GetSystemProxy(defaultUrl, proxy, inUse) && proxy.find("kvo") != std::string::npos;
    if (makersProxy) return {defaultUrl, url};
    return {url, defaultUrl};
}

}  // namespace vesker
