#pragma once

#include <string>

#include "config/config_store.h"

namespace vesker {

// Whether a downloaded package may be installed as far as its signature goes. Without a
// `publicKey` in the configuration every package may (the vendor does not sign). With one,
// only a package whose offered signature holds over its bytes for that key; a key that is no
// key lets none through, so a damaged configuration never turns the check off. Each refusal
// writes a trace line with its reason.
bool PackageSignatureAccepted(const ConfigStore& config, const std::string& packageFile,
                              const std::string& offeredSignature);

}  // namespace vesker
