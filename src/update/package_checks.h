#pragma once

#include <optional>
#include <string>
#include <vector>

#include "signing/offer_statement.h"
#include "signing/signing_keys.h"

namespace vesker {

// What a downloaded package must be before it is unpacked. Each part is checked only when set.
struct PackageExpectations {
    std::string md5;  // the offer's MD5, hex in either case
    // The vendor's keys: the package's signature, when the offer carries one, must hold for one
    // of them; without a statement, a missing signature does not hold either.
    std::vector<signing::PublicKey> keys;
    std::string signature;
    // The verified offer statement: the package's length and SHA-256 must be its.
    std::optional<signing::OfferStatement> statement;
};

struct PackageVerdict {
    enum class Outcome {
        Accepted,
        DigestDiffers,     // not the bytes the offer's MD5 names
        NotVerified,       // the signature or the statement does not hold for these bytes
        Unreadable,
    };
    Outcome outcome = Outcome::Accepted;
    std::string why;  // for the trace
};

// Reads the file once, in pieces, and checks it against all that is expected of it: MD5 first
// (a transfer that went wrong), then the signature and the statement (bytes that are not the
// vendor's). Takes memory of a fixed size whatever the package's size.
PackageVerdict CheckPackage(const std::string& path, const PackageExpectations& expected);

}  // namespace vesker
