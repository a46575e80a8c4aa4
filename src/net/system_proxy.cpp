#include "net/system_proxy.h"

#include <cstring>
#include <string_view>

#include "platform/registry.h"

namespace vesker {

namespace {

constexpr std::string_view kInternetSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A value as the registry hands it out, up to its first zero byte.
bool ReadValueText(const platform::RegistryKey& key, std::string_view name, std::string& text) {
    std::string data;
    if (!key.QueryValue(name, data)) return false;
    text.assign(data.c_str(), std::strlen(data.c_str()));
    return true;
}

// The URL cut before its last "/": the folder of a file URL, or "scheme:/" for a bare host.
std::string_view CutBeforeLastSlash(std::string_view url) {
    std::size_t slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(0, slash);
}

// An entry reduced to the text it stands for: after its last "*" when it starts with one,
// otherwise before its first "*".
std::string_view PatternText(std::string_view entry) {
    if (!entry.empty() && entry.front() == '*') return entry.substr(entry.rfind('*') + 1);
    return entry.substr(0, entry.find('*'));
}

}  // namespace

bool IsProxyBypassed(const std::string& url, const std::string& bypassList) {
    std::string_view cutUrl = CutBeforeLastSlash(url);
    std::string_view rest = bypassList;
    while (true) {
        std::size_t separator = rest.find(';');
        std::string_view pattern = PatternText(rest.substr(0, separator));
        if (pattern.empty() || cutUrl.find(pattern) != std::string_view::npos) return true;
        if (separator == std::string_view::npos) return false;
        rest.remove_prefix(separator + 1);
    }
}

bool GetSystemProxy(const std::string& url, std::string& proxy, bool& inUse) {
    auto key = platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, kInternetSettingsKey);
    if (!key) return false;
    std::string enabled;
    if (!key->QueryValue("ProxyEnable", enabled) || enabled.empty()) return false;
    inUse = enabled[0] != 0;
    if (!inUse) return false;
    std::string bypassList;
    if (!ReadValueText(*key, "ProxyServer", proxy) || !ReadValueText(*key, "ProxyOverride", bypassList)) return false;
    if (bypassList.empty() || proxy.empty()) return true;
    if (IsProxyBypassed(url, bypassList)) inUse = false;
    return true;
}

}  // namespace vesker
