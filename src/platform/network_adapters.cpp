/*
 * Lists network interfaces through getifaddrs, keeping only link-layer (AF_PACKET) entries of
 * non-loopback interfaces to read their hardware addresses, then marks each as physical when sysfs
 * gives it a device link.
 */
#include "platform/network_adapters.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <filesystem>
#include <memory>

namespace vesker::platform {

namespace {

// Virtual interfaces (bridges, tunnels, ifb, veth, …) have no device link in sysfs.
bool IsBackedByDevice(const std::string& name) {
    // The error_code overload makes exists report false instead of throwing when sysfs cannot be
    // read.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path("/sys/class/net") / name / "device", error);
}

}  // namespace

std::vector<NetworkAdapter> ListNetworkAdapters() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    // The list is freed with freeifaddrs on every return path, the early returns included.
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);

    std::vector<NetworkAdapter> adapters;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Only AF_PACKET entries carry a sockaddr_ll with the hardware address; IPv4 and IPv6
        // entries are skipped.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || entry->ifa_name == nullptr) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // The first sll_halen bytes of sll_addr form the address; a length of zero gives an empty
        // address.
        NetworkAdapter adapter{entry->ifa_name, HardwareAddress(link->sll_addr, link->sll_addr + link->sll_halen)};
        adapter.isPhysical = IsBackedByDevice(adapter.name);
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

}  // namespace vesker::platform
