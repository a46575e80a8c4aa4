#pragma once

#include <cstdint>
#include <vector>

namespace vesker::platform {

using HardwareAddress = std::vector<std::uint8_t>;

// The hardware addresses of the machine's network interfaces in the kernel's order,
// loopback skipped. An interface without an address gives an empty entry. Empty when the
// interfaces cannot be listed.
std::vector<HardwareAddress> ListAdapterAddresses();

}  // namespace vesker::platform
