#include "net/system_proxy.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace vesker {

namespace {

constexpr std::string_view kInternetSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr std::string_view kLocalKeyword = "<local>";
constexpr std::string_view kSchemeEnd = "://";

// A value as the registry hands it out, up to its first zero byte.
bool ReadValueText(const platform::RegistryKey& key, std::string_view name, std::string& text) {
    std::string data;
    if (!key.QueryValue(name, data)) return false;
    text.assign(data.c_str(), std::strlen(data.c_str()));
    return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The ";"-separated entries of a list, as they stand (empty ones included).
std::vector<std::string_view> ListEntries(std::string_view list) {
    std::vector<std::string_view> entries;
    while (true) {
        std::size_t separator = list.find(';');
        entries.push_back(list.substr(0, separator));
        if (separator == std::string_view::npos) return entries;
        list.remove_prefix(separator + 1);
    }
}

// The scheme before "://"; empty when the URL has none.
std::string_view SchemeOf(std::string_view url) {
    std::size_t end = url.find(kSchemeEnd);
    return end == std::string_view::npos ? std::string_view() : url.substr(0, end);
}

// The host of the URL, without user information and port; "[…]" for an IPv6 address.
std::string_view HostOf(std::string_view url) {
    std::size_t schemeEnd = url.find(kSchemeEnd);
    if (schemeEnd != std::string_view::npos) url.remove_prefix(schemeEnd + kSchemeEnd.size());
    std::string_view authority = url.substr(0, url.find_first_of("/?#"));
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

// What "<local>" stands for: a host name without a dot (an IPv6 address is no name).
bool IsLocalHostName(std::string_view host) {
    return !host.empty() && host.front() != '[' && host.find('.') == std::string_view::npos;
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

bool EntryBypasses(std::string_view entry, std::string_view url) {
    if (EqualsIgnoringCase(Trimmed(entry), kLocalKeyword)) return IsLocalHostName(HostOf(url));
    std::string_view pattern = PatternText(entry);
    return pattern.empty() || CutBeforeLastSlash(url).find(pattern) != std::string_view::npos;
}

}  // namespace

std::string ProxyServerForUrl(const std::string& url, const std::string& proxyServer) {
    std::string_view scheme = SchemeOf(url);
    std::string_view plain;
    for (std::string_view entry : ListEntries(proxyServer)) {
        entry = Trimmed(entry);
        std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (plain.empty()) plain = entry;
            continue;
        }
        std::string_view server = Trimmed(entry.substr(equals + 1));
        if (!server.empty() && !scheme.empty() && EqualsIgnoringCase(Trimmed(entry.substr(0, equals)), scheme))
            return std::string(server);
    }
    return std::string(plain);
}

bool IsProxyBypassed(const std::string& url, const std::string& bypassList) {
    for (std::string_view entry : ListEntries(bypassList)) {
        if (Trimmed(entry).empty()) continue;
        if (EntryBypasses(entry, url)) return true;
    }
    return false;
}

bool GetSystemProxy(const std::string& url, std::string& proxy, bool& inUse) {
    inUse = false;
    auto key = platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, kInternetSettingsKey);
    if (!key) return false;
    std::string enabled;
    if (!key->QueryValue("ProxyEnable", enabled) || enabled.empty() || enabled[0] == 0) return false;
    if (!ReadValueText(*key, "ProxyServer", proxy)) return false;
    std::string bypassList;
    ReadValueText(*key, "ProxyOverride", bypassList);  // none: nothing is bypassed
    inUse = !ProxyServerForUrl(url, proxy).empty() && !IsProxyBypassed(url, bypassList);
    return true;
}

}  // namespace vesker
