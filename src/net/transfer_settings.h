#pragma once

#include <string>

namespace vesker {

// Each transfer reads its settings afresh from the configuration file.

// Whole-post limit in seconds: CONNECT_TIMEOUT, or 30 when it is empty.
long PostTimeoutSeconds(const std::string& configPath);

struct DownloadSettings {
    int attempts = 60;                     // RETRY_CONNECT_TIMES, or 60 when empty
    std::string folder = "./download";     // downloadPath, or "./download" when empty
    long timeoutSeconds = 0;               // CONNECT_TIMEOUT, or 0 (no limit) when empty
};
DownloadSettings ReadDownloadSettings(const std::string& configPath);

// The proxy for a transfer to `url`: the system proxy text when it is on and applies to the
// URL; empty when the transfer goes direct.
std::string ProxyFor(const std::string& url);

}  // namespace vesker
