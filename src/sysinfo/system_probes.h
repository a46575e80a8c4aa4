#pragma once

#include <string>
#include <vector>

#include "platform/network_adapters.h"

namespace vesker {

// The operating-system text sent to the servers; always "Windows-5.1-Service Pack 3",
// the value they expect from this client.
std::string GetOsDescription();

// The hardware address of the first network adapter that has one, as lower-case hex digits
// without separators; empty when there is none.
std::string GetMacAddressText();
std::string FormatFirstAdapterAddress(const std::vector<platform::HardwareAddress>& adapters);

// "CHINESE" when the system language is Chinese (China), "ENGLISH" otherwise.
std::string GetSystemLanguage();

}  // namespace vesker
