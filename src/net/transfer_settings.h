#pragma once

#include <curl/curl.h>

#include <string>

namespace vesker {

// What the configuration tells every transfer, as a plain value: the caller reads it once (the
// updater at its start) and hands it to each transfer it starts. net never reads a file for it.
struct TransferSettings {
    long connectTimeoutSeconds = 0;  // CONNECT_TIMEOUT as a number (0 when empty or none)
    int attempts = 60;               // a download's attempts: RETRY_CONNECT_TIMES, 60 when not set
    std::string caFile;              // CA_FILE: authorities trusted besides the system's
    bool dumpTransfer = false;       // LOG is "1": libcurl's account of each transfer is traced
};

// A post ends after this many seconds as a whole: the connect time-out when it is above 0, else
// 30, so a check that is never answered cannot hold later ones back.
long PostTimeoutSeconds(const TransferSettings& settings);

// A download ends its attempt once no byte came for this many seconds: the connect time-out, or
// 10 when it sets no limit. A slow transfer that keeps moving is never cut.
long StallSeconds(const TransferSettings& settings);

// The proxy for a transfer to `url`; empty when the transfer goes direct. When the registry
// file's proxy is on (ProxyEnable with a ProxyServer), it alone decides: its server for the URL's
// scheme unless ProxyOverride bypasses the URL. Otherwise the desktop's settings decide
// (platform::DesktopProxyFor: the desktop's proxy settings, else the environment's).
std::string ProxyFor(const std::string& url);

// Gives `handle` the proxy for `url` (ProxyFor), or no proxy at all when it goes direct, so
// libcurl never reads the environment's proxy variables on its own.
void UseProxyFor(CURL* handle, const std::string& url);

}  // namespace vesker
