#pragma once

#include <vector>

#include "config/config_store.h"
#include "signing/signing_keys.h"

namespace vesker {

// The vendor's public keys that config/config.xml names.
struct VendorKeys {
    bool configured = false;  // at least one publicKey element: only signed offers are installed
    bool damaged = false;     // one of them is no key: nothing is installed, so a damaged
                              // configuration never turns the checks off
    std::vector<signing::PublicKey> keys;
};

VendorKeys ReadVendorKeys(const ConfigStore& config);

}  // namespace vesker
