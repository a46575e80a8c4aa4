#include "offer_signature.h"

#include "signing/package_signature.h"
#include "signing/signing_keys.h"

namespace vesker {

bool AnnouncedSignature(const ServerOptions& options, const PackageFile& package,
                        std::optional<std::string>& signature, std::string& error) {
    signature = options.signature;
    if (!options.signKeyPath) return true;
    const std::optional<signing::PrivateKey> key = signing::ReadPrivateKeyFile(*options.signKeyPath, error);
    if (!key) return false;
    if (!signature) signature = signing::SignBytes(package.bytes, *key);
    return true;
}

}  // namespace vesker
