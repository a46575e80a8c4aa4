// vesker-sign: the vendor's side of signed packages.
//   generate-key PRIVATE_FILE          writes a new private key, prints its public key
//   sign PRIVATE_FILE PACKAGE          prints the package's signature
//   verify PUBLIC_KEY PACKAGE SIGNATURE exit 0 when the signature holds, 1 when not
// Exit status 2 on wrong use (and on a key or package that cannot be read); 1 when a key
// cannot be written or a signature does not hold.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "signing/package_signature.h"
#include "signing/signing_keys.h"

namespace {

using namespace vesker::signing;

constexpr int kFailed = 1;
constexpr int kWrongUse = 2;
constexpr const char* kUsage =
    "usage: vesker-sign generate-key PRIVATE_FILE\n"
    "       vesker-sign sign PRIVATE_FILE PACKAGE\n"
    "       vesker-sign verify PUBLIC_KEY PACKAGE SIGNATURE\n"
    "generate-key writes a new private key (readable by you alone; an existing file is never\n"
    "replaced) and prints its public key, the text for <publicKey> in config/config.xml.\n"
    "sign prints the package's signature, the text for the offer's Signature attribute.\n"
    "verify exits with 0 when SIGNATURE was made over PACKAGE with the key of PUBLIC_KEY, 1 when not.\n";

int Complain(int status, const std::string& message) {
    std::fprintf(stderr, "vesker-sign: %s\n", message.c_str());
    return status;
}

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
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return kWrongUse;
}
