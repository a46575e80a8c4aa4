#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signing/signing_keys.h"

namespace vesker::signing {

// What the vendor vouches for about one offer: which release it is, which file carries it and
// for whom it is meant, until when. The statement travels as its canonical text (the exact
// bytes that were signed) and an Ed25519 signature of those bytes, both in base64:
//
//   vesker-offer-statement 1
//   version=3.2.0.0
//   file=vesker-3.2.0.0.zip
//   length=73400320
//   sha256=<64 lowercase hex digits>
//   type=full                      (or differential)
//   from=                          (a differential package: the one installed version it applies to)
//   channel=stable                 (may be empty)
//   critical=0
//   rollback=0
//   expires=2027-01-12T10:00:00Z   (UTC)
//
// Every line ends with a line feed; names, order and value forms are fixed, so one statement
// has exactly one text.
struct OfferStatement {
    std::string version;
    std::string fileName;
    std::uint64_t length = 0;
    std::string sha256;  // lowercase hex
    bool differential = false;
    std::string fromVersion;  // set exactly when differential
    std::string channel;
    bool critical = false;
    bool rollback = false;
    std::int64_t expires = 0;  // seconds since 1970 UTC
};

// The canonical text; empty when a field cannot be written (a line break or other control
// character in a text, a hex digest of the wrong form, a differential package without its
// installed version, an expiry before 1970).
std::string StatementText(const OfferStatement& statement);
// The statement of a canonical text; empty, with `error` saying why, for any other text.
std::optional<OfferStatement> ReadStatementText(std::string_view text, std::string& error);

// A statement as the answer carries it: base64 of the canonical text and of its signature.
struct SignedStatement {
    std::string text;       // base64
    std::string signature;  // base64
};
// Empty when the statement cannot be written.
std::optional<SignedStatement> SignStatement(const OfferStatement& statement, const PrivateKey& key);

// A short name of a public key for traces and tools: the first 8 bytes of its SHA-256, in hex.
std::string KeyId(const PublicKey& key);

// The statement when its signature holds for one of `keys` (the first that verifies names
// itself in `keyId`); empty, with `error` saying why (never a key), otherwise.
std::optional<OfferStatement> VerifyStatement(const SignedStatement& carried, const std::vector<PublicKey>& keys,
                                              std::string& keyId, std::string& error);

// "2027-01-12T10:00:00Z" and back; the reader takes only that form.
std::string UtcTimeText(std::int64_t secondsSince1970);
std::optional<std::int64_t> ReadUtcTimeText(std::string_view text);

}  // namespace vesker::signing
