#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesker::platform {

using HardwareAddress = std::vector<std::uint8_t>;

struct NetworkAdapter {
    std::string name;         // the interface name, e.g. "eth0"
    HardwareAddress address;  // empty when the interface has none
    bool isPhysical = false;  // backed by a device: /sys/class/net/<name>/device exists
};

// The machine's network interfaces in the kernel's order, loopback skipped. Empty when the
// interfaces cannot be listed.
std::vector<NetworkAdapter> ListNetworkAdapters();

}  // namespace vesker::platform
