#pragma once

#include <string>

namespace vesker::platform {

// The proxy the desktop names for a transfer to `url`, as libcurl takes it
// ("scheme://[user:password@]host:port"), or "" when the transfer goes direct. GLib's default
// proxy resolver answers first: GNOME's proxy settings on GNOME, elsewhere libproxy's sources
// (KDE's settings, the environment). The first proxy of its answer that libcurl speaks is taken
// (http, https, socks4, socks4a, socks5; "socks" and "socks5" resolve names at the proxy). When it
// names none for the URL (or fails, or GLib has no resolver module, as without glib-networking),
// the environment decides (EnvironmentProxyFor), so a proxy set there is never lost. The lookup
// may block (a PAC script, a D-Bus call): call it off the main loop.
std::string DesktopProxyFor(const std::string& url);

// The environment's proxy for `url`, read as libcurl reads it: http_proxy (lower case only) for
// http, https_proxy or HTTPS_PROXY for https, else all_proxy or ALL_PROXY; a value without a
// scheme is an http proxy. no_proxy or NO_PROXY lists hosts (a leading "." or "*." for a domain
// and its subdomains alike), addresses, address ranges ("10.0.0.0/8") and "host:port" entries,
// separated by "," and spaces, that go direct; "*" sends every URL direct.
std::string EnvironmentProxyFor(const std::string& url);

}  // namespace vesker::platform
