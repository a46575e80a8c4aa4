/*
 * Decides on a package's signature from the configured publicKey text: when the configuration has
 * no such text every package passes, while a text that reads as no key, an empty offered signature
 * or a check over the file that does not hold each refuses with a trace line. An accepted
 * signature is traced as well, naming the file through TracedText.
 */
#include "update/package_signature_check.h"

#include <optional>

#include "platform/trace.h"
#include "platform/traced_text.h"
#include "signing/package_signature.h"

namespace vesker {

bool PackageSignatureAccepted(const ConfigStore& config, const std::string& packageFile,
                              const std::string& offeredSignature) {
    std::string keyText;
    if (!config.GetPublicKey(keyText)) return true;
    const std::optional<signing::PublicKey> key = signing::ReadPublicKeyText(keyText);
    if (!key) {
        platform::Trace("#Dudu#package signature refused: the configured publicKey is no key");
        return false;
    }
    if (offeredSignature.empty()) {
        platform::Trace("#Dudu#package signature refused: the offer carries no signature");
        return false;
    }
    const signing::SignatureCheck check = signing::CheckFileSignature(packageFile, *key, offeredSignature);
    // Any result but Holds refuses, and the trace carries its name from SignatureCheckName.
    if (check != signing::SignatureCheck::Holds) {
        platform::Trace(std::string("#Dudu#package signature refused: ") + signing::SignatureCheckName(check) + ": " +
                        platform::TracedText(packageFile));
        return false;
    }
    platform::Trace("#Dudu#package signature holds: " + platform::TracedText(packageFile));
    return true;
}

}  // namespace vesker
