#pragma once

#include <curl/curl.h>

#include <string>

namespace vesker {

// Each transfer reads its settings afresh from the configuration file.

struct PostSettings {
    long timeoutSeconds = 30;  // the whole post: CONNECT_TIMEOUT, or 30 when it is empty, "0" or no number
    std::string caFile;        // CA_FILE: authorities trusted besides the system's
    bool dumpTransfer = false; // LOG is "1": libcurl's account of the transfer is traced
};
PostSettings ReadPostSettings(const std::string& configPath);

struct DownloadSettings {
    int attempts = 60;                     // RETRY_CONNECT_TIMES, or 60 when empty
    std::string folder = "./download";     // downloadPath, or "./download" when empty
    long timeoutSeconds = 0;               // CONNECT_TIMEOUT, or 0 (no limit) when empty:
                                           // the connection phase and the stall limit
    std::string caFile;                    // CA_FILE: authorities trusted besides the system's
    bool dumpTransfer = false;             // LOG is "1": libcurl's account of the transfer is traced
};
DownloadSettings ReadDownloadSettings(const std::string& configPath);

// A download ends its attempt once no byte came for this many seconds: CONNECT_TIMEOUT, or 10
// when it sets no limit. A slow transfer that keeps moving is never cut.
long StallSeconds(const DownloadSettings& settings);

// The proxy for a transfer to `url`; empty when the transfer goes direct. When the registry
// file's proxy is on (ProxyEnable with a ProxyServer), it alone decides: its server for the URL's
// scheme unless ProxyOverride bypasses the URL. Otherwise the desktop's settings decide
// (platform::DesktopProxyFor: the desktop's proxy settings, else the environment's).
std::string ProxyFor(const std::string& url);

// Gives `handle` the proxy for `url` (ProxyFor), or no proxy at all when it goes direct, so
// libcurl never reads the environment's proxy variables on its own.
void UseProxyFor(CURL* handle, const std::string& url);

}  // namespace vesker
