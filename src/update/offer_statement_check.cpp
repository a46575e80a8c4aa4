/*
 * Checks an offer against the vendor's signed statement in a fixed order, each refusal naming its
 * rule and why. First the signature (signed), then that answer and statement name one offer
 * (agrees), then expiry. When the installed version is known, it then checks that the version
 * moves forward (newer) and that a differential package starts from that version (from).
 * PackageDisagreement compares a package's length and SHA-256 with the statement.
 */
#include "update/offer_statement_check.h"

#include "util/version_order.h"

namespace vesker {

namespace {

StatementVerdict Refused(const char* rule, std::string why, std::string keyId = {}) {
    StatementVerdict verdict;
    verdict.rule = rule;
    verdict.why = std::move(why);
    verdict.keyId = std::move(keyId);
    return verdict;
}

// Rule 2: what the answer says and what the vendor signed are one offer.
std::string Disagreement(const Offer& offer, const signing::OfferStatement& statement) {
    if (statement.version != offer.version) return "the statement is for version " + statement.version + ", the answer offers " + offer.version;
    if (statement.fileName != offer.fileName) return "the statement names the file " + statement.fileName + ", the answer " + offer.fileName;
    // The statement's differential flag must be the opposite of the answer's full-package flag;
    // equal values mean the two disagree.
    if (statement.differential == offer.fullPackage)
        return std::string("the statement is for a ") + (statement.differential ? "differential" : "full") +
               " package, the answer's Size says otherwise";
    return {};
}

}  // namespace

StatementVerdict CheckOfferStatement(const Offer& offer, const std::vector<signing::PublicKey>& keys,
                                     const StatementContext& context) {
    std::string keyId, error;
    std::optional<signing::OfferStatement> statement = signing::VerifyStatement(offer.statement, keys, keyId, error);
    if (!statement) return Refused("signed", error);
    if (std::string why = Disagreement(offer, *statement); !why.empty()) return Refused("agrees", why, keyId);
    // A statement expiring exactly at `now` is already refused.
    if (statement->expires <= context.now)
        return Refused("expiry", "the statement expired at " + signing::UtcTimeText(statement->expires), keyId);
    // With no installed version known, the newer and from rules are both skipped.
    if (!context.installedVersion.empty()) {
        // A statement marked rollback may offer an older or equal version.
        if (!statement->rollback && !IsNewerVersion(statement->version, context.installedVersion))
            return Refused("newer", statement->version + " is not newer than the installed " + context.installedVersion,
                           keyId);
        if (statement->differential && statement->fromVersion != context.installedVersion)
            return Refused("from", "the differential package is for " + statement->fromVersion + ", the installed version is " +
                                       context.installedVersion,
                           keyId);
    }
    // Acceptance: the verdict carries the verified statement and the id of the key that verified
    // it, with no rule or reason set.
    StatementVerdict verdict;
    verdict.statement = std::move(statement);
    verdict.keyId = std::move(keyId);
    return verdict;
}

std::string PackageDisagreement(const signing::OfferStatement& statement, std::uint64_t length,
                                const std::string& sha256) {
    if (length != statement.length)
        return "the package has " + std::to_string(length) + " bytes, the statement " + std::to_string(statement.length);
    if (sha256 != statement.sha256) return "the package's SHA-256 is not the statement's";
    return {};
}

}  // namespace vesker
