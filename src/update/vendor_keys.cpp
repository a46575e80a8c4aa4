/*
 * Reads every publicKey text and marks keys as configured for any entry. Readable keys are kept,
 * and an unreadable one sets damaged without stopping the rest.
 */
#include "update/vendor_keys.h"

#include <optional>
#include <string>

namespace vesker {

VendorKeys ReadVendorKeys(const ConfigStore& config) {
    VendorKeys vendor;
    for (const std::string& text : config.GetPublicKeys()) {
        vendor.configured = true;
        const std::optional<signing::PublicKey> key = signing::ReadPublicKeyText(text);
        if (key) vendor.keys.push_back(*key);
        else vendor.damaged = true;
    }
    return vendor;
}

}  // namespace vesker
