// vesker-sign: the vendor's side of signed packages.
//   generate-key PRIVATE_FILE          writes a new private key, prints its public key
//   sign PRIVATE_FILE PACKAGE          prints the package's signature
//   verify PUBLIC_KEY PACKAGE SIGNATURE exit 0 when the signature holds, 1 when not
//   sign-offer, verify-offer, key-id   the signed offer statement (offer_commands.h)
// Exit status 2 on wrong use (and on a key or package that cannot be read); 1 when a key
// cannot be written or a signature does not hold.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "offer_commands.h"
#include "signing/package_signature.h"
#include "signing/signing_keys.h"

namespace {

using namespace vesker::signing;
using vesker::sign_tool::Complain;
using vesker::sign_tool::kFailed;
using vesker::sign_tool::kWrongUse;

constexpr const char* kUsage =
    "usage: vesker-sign generate-key PRIVATE_FILE\n"
    "       vesker-sign sign PRIVATE_FILE PACKAGE\n"
    "       vesker-sign verify PUBLIC_KEY PACKAGE SIGNATURE\n"
    "       vesker-sign sign-offer PRIVATE_FILE --package FILE --version V [--from V0] [--channel NAME]\n"
    "                              [--critical] [--rollback] [--valid-days N]\n"
    "       vesker-sign verify-offer PUBLIC_KEY ANSWER_FILE [PACKAGE] [--installed V]\n"
    "       vesker-sign key-id PUBLIC_KEY\n"
    "generate-key writes a new private key (readable by you alone; an existing file is never\n"
    "replaced) and prints its public key, the text for <publicKey> in config/config.xml.\n"
    "sign prints the package's signature, the text for the offer's Signature attribute.\n"
    "verify exits with 0 when SIGNATURE was made over PACKAGE with the key of PUBLIC_KEY, 1 when not.\n"
    "sign-offer prints the OfferStatement element the check answer carries beside UpdateFile: the\n"
    "signed statement of the release's version, file, length, SHA-256, package type (differential\n"
    "with --from), channel, flags and expiry (default 30 days).\n"
    "verify-offer checks an answer's statement as the updater does (and PACKAGE against it, and the\n"
    "installed version with --installed): exit 0 when it holds, 1 when not.\n"
    "key-id prints the key's short id, the name traces give it.\n";

int GenerateKey(const std::string& privateFile) {
    const std::optional<PrivateKey> key = PrivateKey::Generate();
    if (!key) return Complain(kFailed, "the system gives no randomness to make a key with");
    std::string error;
    if (!WritePrivateKeyFile(privateFile, *key, error)) return Complain(kFailed, error);
    std::printf("%s\n", PublicKeyText(key->Public()).c_str());
    return 0;
}

int Sign(const std::string& privateFile, const std::string& package) {
    std::string error;
    const std::optional<PrivateKey> key = ReadPrivateKeyFile(privateFile, error);
    if (!key) return Complain(kWrongUse, error);
    const std::optional<std::string> signature = SignFile(package, *key, error);
    if (!signature) return Complain(kWrongUse, error);
    std::printf("%s\n", signature->c_str());
    return 0;
}

int Verify(const std::string& publicKeyText, const std::string& package, const std::string& signature) {
    const std::optional<PublicKey> key = ReadPublicKeyText(publicKeyText);
    // The text is not repeated: given by mistake, it may be the private key.
    if (!key) return Complain(kWrongUse, "PUBLIC_KEY is no public key (base64 of 32 bytes)");
    switch (CheckFileSignature(package, *key, signature)) {
        case SignatureCheck::Holds: return 0;
        case SignatureCheck::Differs: return Complain(kFailed, "the signature does not hold for " + package);
        case SignatureCheck::Unreadable: return Complain(kWrongUse, "cannot read " + package);
    }
    return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string command = arguments.empty() ? "" : arguments[0];
    if (command == "generate-key" && arguments.size() == 2) return GenerateKey(arguments[1]);
    if (command == "sign" && arguments.size() == 3) return Sign(arguments[1], arguments[2]);
    if (command == "verify" && arguments.size() == 4) return Verify(arguments[1], arguments[2], arguments[3]);
    const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    if (command == "sign-offer") return vesker::sign_tool::SignOffer(rest);
    if (command == "verify-offer") return vesker::sign_tool::VerifyOffer(rest);
    if (command == "key-id") return vesker::sign_tool::PrintKeyId(rest);
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return kWrongUse;
}
