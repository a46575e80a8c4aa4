#pragma once

#include <string>

namespace vesker {

// Reads the user's proxy settings (ProxyEnable, ProxyServer, ProxyOverride of the current
// user's Internet Settings key) and decides whether they apply to `url`. False when the
// settings cannot be read, the proxy is off or no ProxyServer is set. True otherwise: `proxy`
// holds the ProxyServer text as the registry holds it, and `inUse` tells whether a transfer to
// `url` goes through it: ProxyServer names a proxy for the URL's scheme (see
// ProxyServerForUrl) and no ProxyOverride entry bypasses the URL (see IsProxyBypassed). A
// missing ProxyOverride bypasses nothing.
bool GetSystemProxy(const std::string& url, std::string& proxy, bool& inUse);

// The proxy that a ProxyServer text names for `url`. The text is either one "host:port" or
// ";"-separated entries "scheme=host:port" (scheme names without regard to spaces or letter
// case), possibly mixed with a plain "host:port": the entry for the URL's scheme, else the
// first plain one, else none (empty). Empty entries are skipped.
std::string ProxyServerForUrl(const std::string& url, const std::string& proxyServer);

// The bypass test alone: entries separated by ";". An empty entry (or one of spaces only) is
// skipped. "<local>" bypasses URLs whose host name holds no dot. Every other entry is reduced
// to the part after its last "*" (when it starts with "*") or before its first "*"; an empty
// part, or one found in the URL cut before its last "/", bypasses the proxy.
bool IsProxyBypassed(const std::string& url, const std::string& bypassList);

}  // namespace vesker
