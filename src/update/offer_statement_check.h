#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "signing/offer_statement.h"
#include "update/offer.h"

namespace vesker {

// The rules an offer must pass, when the configuration names the vendor's keys, before
// anything of it is downloaded; and the one its package must pass before it is unpacked.
struct StatementVerdict {
    std::optional<signing::OfferStatement> statement;  // set when every rule held
    std::string keyId;       // the key that verified the statement
    const char* rule = "";   // the rule that failed: "signed", "agrees", "expiry", "newer", "from"
    std::string why;         // what failed, for the trace; never a key
};

// What the offer's installed suite and clock are, for the rules that need them. An empty
// installed version passes over the rules that compare with it (a tool checking an answer alone).
struct StatementContext {
    std::string installedVersion;
    std::int64_t now = 0;  // seconds since 1970 UTC
};

// 1. the statement is there and verifies for one of the keys; 2. it names the answer's
// version, file name and package type; 3. it has not expired; 4. the version is newer than
// the installed one unless the statement is a rollback; 5. a differential package is for
// exactly the installed version.
StatementVerdict CheckOfferStatement(const Offer& offer, const std::vector<signing::PublicKey>& keys,
                                     const StatementContext& context);

// Empty when the package's length and SHA-256 (lowercase hex) are the statement's; else why not.
std::string PackageDisagreement(const signing::OfferStatement& statement, std::uint64_t length,
                                const std::string& sha256);

}  // namespace vesker
