// The .reg file that stands for the registry: the keys and values the updater reads from it,
// and the proxy settings it takes from them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "net/system_proxy.h"
#include "platform/registry.h"

namespace vesker::fuzz {
namespace {

using platform::RegistryKey;
using platform::RegistryRoot;

// The two subkeys read from the same text: the per-user proxy settings, and an uninstall entry
// under the machine root.
constexpr const char* kInternetSettings = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char* kUninstall =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{E71B40D2-5A3C-4F19-9B2D6C08A4E1F357}";
// Value names queried on each key: the proxy values, InstallLocation, and the two odd names "@"
// and the empty string.
constexpr const char* kValueNames[] = {"ProxyEnable", "ProxyServer", "ProxyOverride", "InstallLocation", "@", ""};
// URLs for the proxy lookups: a plain host, a host name without dots, and a bracketed IPv6 literal
// with a port.
constexpr const char* kUrls[] = {"http://update.vesker.example/update", "https://intranet/x/", "http://[::1]:8080/"};

// Upper-cases ASCII letters only. Other bytes pass through unchanged, so "ProxyServer" becomes
// "PROXYSERVER".
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A text is handed out with its terminating zero, a dword as four bytes; names match in any case.
void CheckValue(const RegistryKey& key, const std::string& name) {
    std::string data, text, upperData;
    const bool found = key.QueryValue(name, data);
    // The upper-cased name must find a value exactly when the original does, and with the same
    // bytes.
    FUZZ_CHECK(key.QueryValue(Upper(name), upperData) == found && upperData == data);
    const bool isText = key.QueryText(name, text);
    if (!found) {
        // Text can only be read from a value that the raw query finds.
        FUZZ_CHECK(!isText);
        return;
    }
    if (isText) FUZZ_CHECK(data == text + '\0');
    else FUZZ_CHECK(data.size() == 4);
}

void CheckProxy(const RegistryKey& key) {
    std::string server, bypass;
    key.QueryText("ProxyServer", server);
    key.QueryText("ProxyOverride", bypass);
    for (const char* url : kUrls) {
        const std::string proxy = ProxyServerForUrl(url, server);
        // The proxy chosen for a URL is taken out of the server setting, so it may never be longer
        // than that text.
        FUZZ_CHECK(proxy.size() <= server.size());
        // The bypass result is not checked; the call only has to finish without fault for any
        // override text.
        IsProxyBypassed(url, bypass);
    }
}

void CheckKey(std::string_view text, RegistryRoot root, const char* subKey) {
    const std::optional<RegistryKey> key = RegistryKey::OpenInText(text, root, subKey);
    // Opening with the subkey upper-cased must succeed exactly when the given spelling does.
    const std::optional<RegistryKey> upper = RegistryKey::OpenInText(text, root, Upper(subKey));
    FUZZ_CHECK(key.has_value() == upper.has_value());
    if (!key) return;
    for (const char* name : kValueNames) CheckValue(*key, name);
    CheckProxy(*key);
}

}  // namespace
}  // namespace vesker::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesker::fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The same input is searched under two roots, so one text can exercise both keys.
    CheckKey(text, RegistryRoot::CurrentUser, kInternetSettings);
    CheckKey(text, RegistryRoot::LocalMachine, kUninstall);
    return 0;
}
