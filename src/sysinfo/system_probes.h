#pragma once

#include <string>
#include <vector>

#include "platform/network_adapters.h"

namespace vesker {

// The operating-system text sent to the servers; always "Windows-5.1-Service Pack 3",
// the value they expect from this client.
std::string GetOsDescription();

// The hardware address that stands for this machine, as lower-case hex digits without
// separators: ChooseMacAddressText over the machine's adapters.
std::string GetMacAddressText();

// The address of a physical adapter when one has a non-zero address, else that of a virtual
// one; among several, the first by interface name, so the choice does not follow the kernel's
// order or the machine's virtual set-up. Empty when no adapter has a non-zero address.
std::string ChooseMacAddressText(const std::vector<platform::NetworkAdapter>& adapters);

// "CHINESE" when the system language is Chinese (China), "ENGLISH" otherwise.
std::string GetSystemLanguage();

}  // namespace vesker
