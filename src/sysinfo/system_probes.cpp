#include "sysinfo/system_probes.h"

#include <cstdio>

#include "platform/system_language.h"

namespace vesker {

std::string GetOsDescription() { return "Windows-5.1-Service Pack 3"; }

std::string FormatFirstAdapterAddress(const std::vector<platform::HardwareAddress>& adapters) {
    for (const platform::HardwareAddress& address : adapters) {
        if (address.empty()) continue;
        std::string digits;
        for (std::uint8_t byte : address) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", byte);
            digits += pair;
        }
        return digits;
    }
    return {};
}

std::string GetMacAddressText() { return FormatFirstAdapterAddress(platform::ListAdapterAddresses()); }

std::string GetSystemLanguage() {
    return platform::SystemDefaultLanguageId() == platform::kLangChineseChina ? "CHINESE" : "ENGLISH";
}

}  // namespace vesker
