#pragma once

#include <string>

namespace vesker {

// Reads the user's proxy settings (ProxyEnable, ProxyServer, ProxyOverride of the current
// user's Internet Settings key) and decides whether they apply to `url`. False when the
// settings cannot be read or the proxy is off. True otherwise: `proxy` holds the proxy text
// and `inUse` tells whether a transfer to `url` goes through it (false when a bypass entry
// matches the URL cut before its last "/").
bool GetSystemProxy(const std::string& url, std::string& proxy, bool& inUse);

// The bypass test alone: entries separated by ";", each reduced to the part after its last
// "*" (when it starts with "*") or before its first "*"; an empty part or one found in the
// cut URL bypasses the proxy.
bool IsProxyBypassed(const std::string& url, const std::string& bypassList);

}  // namespace vesker
