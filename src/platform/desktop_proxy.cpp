#include "platform/desktop_proxy.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/trace.h"
#include "platform/traced_text.h"

namespace vesker::platform {

namespace {

constexpr std::string_view kSchemeEnd = "://";
constexpr std::string_view kDirect = "direct://";

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct StrvFree {
    void operator()(gchar** list) const { g_strfreev(list); }
};
using Strv = std::unique_ptr<gchar*, StrvFree>;

// GLib's name of a proxy scheme turned into libcurl's; empty for a scheme libcurl does not speak.
std::string_view CurlProxyScheme(std::string_view scheme) {
    // GLib's socks5 (and "socks", which tries socks5 first) hands the host name to the proxy.
    if (scheme == "socks" || scheme == "socks5") return "socks5h";
    for (const std::string_view same : {"http", "https", "socks4", "socks4a"})
        if (scheme == same) return same;
    return {};
}

// The first proxy of a resolver's answer that libcurl can use, in libcurl's form; "" for direct.
std::string FirstUsableProxy(gchar** proxies) {
    for (gchar** entry = proxies; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view proxy = *entry;
        if (proxy == kDirect) return {};
        const std::size_t schemeEnd = proxy.find(kSchemeEnd);
        if (schemeEnd == std::string_view::npos) continue;
        std::string scheme(proxy.substr(0, schemeEnd));
        for (char& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
        const std::string_view curlScheme = CurlProxyScheme(scheme);
        if (!curlScheme.empty()) return std::string(curlScheme) + std::string(proxy.substr(schemeEnd));
    }
    return {};
}

std::string Lookup(GProxyResolver* resolver, const std::string& url) {
    GError* error = nullptr;
    const Strv proxies(g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error));
    if (!proxies) {
        Trace("#Dudu#proxy lookup failed, going direct: " + TracedText(error != nullptr ? error->message : "?"));
        if (error != nullptr) g_error_free(error);
        return {};
    }
    return FirstUsableProxy(proxies.get());
}

// The first of the variables that is set and not empty; "" when none is.
std::string FirstSet(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    return {};
}

std::string WithScheme(std::string proxy) {
    if (!proxy.empty() && proxy.find(kSchemeEnd) == std::string::npos) proxy.insert(0, "http://");
    return proxy;
}

// The no_proxy entries as GLib's simple resolver takes them; "*" alone means every host.
std::vector<std::string> IgnoredHosts(const std::string& list, bool& everyHost) {
    std::vector<std::string> hosts;
    everyHost = false;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        std::string_view entry = std::string_view(list).substr(at, end - at);
        while (!entry.empty() && g_ascii_isspace(entry.front())) entry.remove_prefix(1);
        while (!entry.empty() && g_ascii_isspace(entry.back())) entry.remove_suffix(1);
        if (entry == "*") everyHost = true;
        else if (!entry.empty()) hosts.emplace_back(entry);
        at = end + 1;
    }
    return hosts;
}

}  // namespace

std::string EnvironmentProxyFor(const std::string& url) {
    bool everyHost = false;
    const std::vector<std::string> ignored = IgnoredHosts(FirstSet({"no_proxy", "NO_PROXY"}), everyHost);
    if (everyHost) return {};
    const std::string fallback = WithScheme(FirstSet({"all_proxy", "ALL_PROXY"}));
    std::unique_ptr<GProxyResolver, GObjectUnref> resolver(
        g_simple_proxy_resolver_new(fallback.empty() ? nullptr : fallback.c_str(), nullptr));
    std::vector<gchar*> hosts;
    for (const std::string& host : ignored) hosts.push_back(const_cast<gchar*>(host.c_str()));
    hosts.push_back(nullptr);
    auto* simple = G_SIMPLE_PROXY_RESOLVER(resolver.get());
    g_simple_proxy_resolver_set_ignore_hosts(simple, hosts.data());
    if (const std::string proxy = WithScheme(FirstSet({"http_proxy"})); !proxy.empty())
        g_simple_proxy_resolver_set_uri_proxy(simple, "http", proxy.c_str());
    if (const std::string proxy = WithScheme(FirstSet({"https_proxy", "HTTPS_PROXY"})); !proxy.empty())
        g_simple_proxy_resolver_set_uri_proxy(simple, "https", proxy.c_str());
    return Lookup(resolver.get(), url);
}

std::string DesktopProxyFor(const std::string& url) {
    // Without a resolver module GLib answers "direct" for every URL; libproxy reads the
    // environment only in part (no scheme-less values, no all_proxy). Either way the
    // environment, read as libcurl read it before, still has its say.
    if (GProxyResolver* resolver = g_proxy_resolver_get_default(); resolver != nullptr)
        if (std::string proxy = Lookup(resolver, url); !proxy.empty()) return proxy;
    return EnvironmentProxyFor(url);
}

}  // namespace vesker::platform
