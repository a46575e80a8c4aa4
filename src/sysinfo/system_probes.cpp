/*
 * Produces the texts that describe the machine in statistics: a fixed OS text, a hardware address
 * chosen from the network adapters, and a language name taken from the system's default language
 * id.
 */
#include "sysinfo/system_probes.h"

#include <algorithm>
#include <cstdio>

#include "platform/system_language.h"

namespace vesker {

namespace {

bool HasNonZeroAddress(const platform::NetworkAdapter& adapter) {
    return std::any_of(adapter.address.begin(), adapter.address.end(), [](std::uint8_t byte) { return byte != 0; });
}

bool PreferredOver(const platform::NetworkAdapter& candidate, const platform::NetworkAdapter& chosen) {
    if (candidate.isPhysical != chosen.isPhysical) return candidate.isPhysical;
    return candidate.name < chosen.name;
}

std::string HexDigits(const platform::HardwareAddress& address) {
    std::string digits;
    for (std::uint8_t byte : address) {
        char pair[3];
        // Each byte gives two lower-case hex digits, so 0x0a gives "0a". Three chars leave room
        // for the terminating zero.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        digits += pair;
    }
    return digits;
}

}  // namespace

std::string GetOsDescription() { return "Windows-5.1-Service Pack 3"; }

std::string ChooseMacAddressText(const std::vector<platform::NetworkAdapter>& adapters) {
    const platform::NetworkAdapter* chosen = nullptr;
    for (const platform::NetworkAdapter& adapter : adapters) {
        // Adapters with an all-zero address are never chosen. A later adapter replaces the current
        // choice only when PreferredOver says so: physical beats virtual, then the lower name
        // wins. For example, a virtual adapter named "a0" loses to a physical one named "eth1".
        if (HasNonZeroAddress(adapter) && (chosen == nullptr || PreferredOver(adapter, *chosen))) chosen = &adapter;
    }
    return chosen != nullptr ? HexDigits(chosen->address) : std::string();
}

std::string GetMacAddressText() { return ChooseMacAddressText(platform::ListNetworkAdapters()); }

std::string GetSystemLanguage() {
    return platform::SystemDefaultLanguageId() == platform::kLangChineseChina ? "CHINESE" : "ENGLISH";
}

}  // namespace vesker
