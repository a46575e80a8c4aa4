/*
 * Works out the signature and the signed offer statement that an offer of the one package
 * announces. Each function first takes what the command line supplies outright, either --signature
 * or a --statement file. Otherwise it signs with the private key of --sign-key, and the two
 * functions each read that key file themselves. The statement binds the version, file name,
 * length, SHA-256 digest and expiry, and for a differential package the version it applies to.
 */
#include "offer_signature.h"

#include <ctime>

#include "config/xml_doc.h"
#include "offer/package_size.h"
#include "signing/package_signature.h"
#include "signing/sha256_stream.h"
#include "signing/signing_keys.h"

namespace vesker {

bool AnnouncedSignature(const ServerOptions& options, const PackageFile& package,
                        std::optional<std::string>& signature, std::string& error) {
    // Even when --signature is given, the key file is still read below, so an unreadable
    // --sign-key fails start-up although its key signs nothing here.
    signature = options.signature;
    if (!options.signKeyPath) return true;
    const std::optional<signing::PrivateKey> key = signing::ReadPrivateKeyFile(*options.signKeyPath, error);
    if (!key) return false;
    if (!signature) signature = signing::SignBytes(package.bytes, *key);
    return true;
}

namespace {

// Thirty days of 86,400 seconds each: 2,592,000 seconds.
constexpr std::int64_t kStatementValidSeconds = 30LL * 24 * 60 * 60;

bool ReadStatementElement(const std::string& path, std::optional<signing::SignedStatement>& statement,
                          std::string& error) {
    XmlDoc document;
    signing::SignedStatement read;
    if (!document.LoadFile(path) || !document.GetAttribute("OfferStatement", "Text", read.text) ||
        !document.GetAttribute("OfferStatement", "Signature", read.signature)) {
        error = path + " holds no OfferStatement element with Text and Signature";
        return false;
    }
    statement = read;
    return true;
}

}  // namespace

bool AnnouncedStatement(const ServerOptions& options, const PackageFile& package, const std::string& size,
                        std::optional<signing::SignedStatement>& statement, std::string& error) {
    // Cleared first, so a false return, or having no key, leaves no statement behind.
    statement.reset();
    // A --statement file comes first: the key is not read for the statement, and the element is
    // announced as it was found.
    if (options.statementPath) return ReadStatementElement(*options.statementPath, statement, error);
    if (!options.signKeyPath) return true;
    const std::optional<signing::PrivateKey> key = signing::ReadPrivateKeyFile(*options.signKeyPath, error);
    if (!key) return false;
    signing::Sha256Stream digest;
    digest.Update(package.bytes);
    signing::OfferStatement facts;
    facts.version = options.version;
    facts.fileName = package.fileName;
    facts.length = digest.Length();
    facts.sha256 = digest.HexDigest();
    facts.differential = !IsFullPackageSize(size);
    facts.fromVersion = options.fromVersion.value_or("");
    // The expiry is seconds since the epoch at start-up plus 30 days.
    facts.expires = static_cast<std::int64_t>(std::time(nullptr)) + kStatementValidSeconds;
    // A differential statement must name the version it applies to; without --from it is refused
    // rather than signed with an empty one.
    if (facts.differential && facts.fromVersion.empty()) {
        error = "the offer's Size " + size + " makes it a differential package: --from names the version it applies to";
        return false;
    }
    statement = signing::SignStatement(facts, *key);
    if (!statement) error = "the version, --from or the package's name cannot stand in a statement";
    return statement.has_value();
}

}  // namespace vesker
