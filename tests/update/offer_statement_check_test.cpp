/*
 * Tests CheckOfferStatement, which judges a signed offer statement before download, and
 * CheckPackage, which checks downloaded bytes against expected MD5, signature and statement.
 * Offers are made by signing an OfferStatement, placing it in an update answer and parsing that
 * with ReadOffer, so each case exercises the same path as a real answer. Each offer case names the
 * rule expected to refuse it, "" for acceptance; package cases alter one expectation at a time
 * from a set that all holds.
 */
#include "update/offer_statement_check.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "signing/package_signature.h"
#include "signing/sha256_stream.h"
#include "support/scratch_folder.h"
#include "update/package_checks.h"

namespace vesker {
namespace {

using signing::OfferStatement;
using signing::PrivateKey;

// A fixed clock passed to the checks; StatementFor makes statements expire one hour after it.
constexpr std::int64_t kNow = 1'800'000'000;

PrivateKey NewKey() {
    std::optional<PrivateKey> key = PrivateKey::Generate();
    if (!key) throw std::runtime_error("no key");
    return *key;
}

// Reads the whole file and returns GLib's hex MD5, freeing the GLib string afterwards.
std::string Md5Of(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text = digest;
    g_free(digest);
    return text;
}

// The file name follows the same vesker-<version>.zip pattern AnswerOffering puts in Filename, so
// an unchanged statement agrees with its answer.
OfferStatement StatementFor(const std::string& version) {
    OfferStatement statement;
    statement.version = version;
    statement.fileName = "vesker-" + version + ".zip";
    statement.length = 100;
    statement.sha256 = std::string(64, '0');
    statement.expires = kNow + 3600;
    return statement;
}

// The offer as the updater reads it from an answer carrying that statement.
Offer AnswerOffering(const std::string& version, const std::string& size, const OfferStatement& statement,
                     const PrivateKey& key) {
    // The statement text and signature go into the answer as attributes of OfferStatement, next to
    // an UpdateFile with the given version and size and an empty MD5.
    const signing::SignedStatement carried = *signing::SignStatement(statement, key);
    const std::string answer = "<updateresponse><UpdateFile Version=\"" + version + "\" Size=\"" + size +
                               "\" Filename=\"vesker-" + version + ".zip\" URL=\"http://127.0.0.1/p\" MD5=\"\"/>"
                               "<OfferStatement Text=\"" + carried.text + "\" Signature=\"" + carried.signature +
                               "\"/></updateresponse>";
    return *ReadOffer(answer);
}

// Two keys are configured and the stranger key is not, so statements signed by it fail the signed
// rule.
class OfferStatementRulesTest : public testing::Test {
protected:
    PrivateKey vendorKey = NewKey();
    PrivateKey oldKey = NewKey();
    PrivateKey strangerKey = NewKey();
    std::vector<signing::PublicKey> configured{oldKey.Public(), vendorKey.Public()};
};

TEST_F(OfferStatementRulesTest, EachRuleDecidesBeforeAnythingIsDownloaded) {
    struct Case {
        const char* name;
        std::function<Offer()> offer;
        std::string installed;
        const char* failedRule;  // "" when the offer is accepted
    };
    // The change runs before signing, so a tampered field is still covered by a valid signature
    // and only the rule under test can refuse it.
    auto statement = [](const std::string& version, std::function<void(OfferStatement&)> change = {}) {
        OfferStatement made = StatementFor(version);
        if (change) change(made);
        return made;
    };
    const std::vector<Case> cases = {
        {"a valid statement", [&] { return AnswerOffering("3.2", "25", statement("3.2"), vendorKey); }, "3.1", ""},
        {"signed by the second configured key", [&] { return AnswerOffering("3.2", "25", statement("3.2"), oldKey); }, "3.1", ""},
        {"no statement", [&] { Offer o = AnswerOffering("3.2", "25", statement("3.2"), vendorKey); o.statement = {}; return o; }, "3.1", "signed"},
        {"another key's", [&] { return AnswerOffering("3.2", "25", statement("3.2"), strangerKey); }, "3.1", "signed"},
        {"3.1's statement replayed as 3.2", [&] { return AnswerOffering("3.2", "25", statement("3.1", [](auto& s) { s.fileName = "vesker-3.2.zip"; }), vendorKey); }, "3.0", "agrees"},
        {"3.2's statement offered as 3.1", [&] { return AnswerOffering("3.1", "25", statement("3.2", [](auto& s) { s.fileName = "vesker-3.1.zip"; }), vendorKey); }, "3.0", "agrees"},
        {"another file name", [&] { return AnswerOffering("3.2", "25", statement("3.2", [](auto& s) { s.fileName = "other.zip"; }), vendorKey); }, "3.1", "agrees"},
        {"a full package's statement on a differential answer", [&] { return AnswerOffering("3.2", "5", statement("3.2"), vendorKey); }, "3.1", "agrees"},
        {"expired", [&] { return AnswerOffering("3.2", "25", statement("3.2", [](auto& s) { s.expires = kNow - 1; }), vendorKey); }, "3.1", "expiry"},
        {"an older release offered to a newer suite", [&] { return AnswerOffering("3.1", "25", statement("3.1"), vendorKey); }, "3.2", "newer"},
        {"the installed release again", [&] { return AnswerOffering("3.2", "25", statement("3.2"), vendorKey); }, "3.2.0", "newer"},
        {"a signed rollback", [&] { return AnswerOffering("3.1", "25", statement("3.1", [](auto& s) { s.rollback = true; }), vendorKey); }, "3.2", ""},
        {"a differential package for the installed version", [&] { return AnswerOffering("3.2", "5", statement("3.2", [](auto& s) { s.differential = true; s.fromVersion = "3.1"; }), vendorKey); }, "3.1", ""},
        {"a differential package for another version", [&] { return AnswerOffering("3.2", "5", statement("3.2", [](auto& s) { s.differential = true; s.fromVersion = "3.0"; }), vendorKey); }, "3.1", "from"},
    };
    // An empty rule means accepted and only then is a statement returned; a key id is reported
    // whenever the signature checked out, i.e. for any rule but "signed". Version checks compare
    // values, so 3.2 against installed 3.2.0 is not newer; a rollback flag lets an older release
    // through, and a differential package must name the installed version as its fromVersion.
    for (const Case& c : cases) {
        const StatementVerdict verdict = CheckOfferStatement(c.offer(), configured, {c.installed, kNow});
        EXPECT_STREQ(verdict.rule, c.failedRule) << c.name << ": " << verdict.why;
        EXPECT_EQ(verdict.statement.has_value(), std::string(c.failedRule).empty()) << c.name;
        if (std::string(c.failedRule).empty() || std::string(c.failedRule) != "signed")
            EXPECT_FALSE(verdict.keyId.empty()) << c.name;
    }
}

class PackageChecksTest : public testing::Test {
protected:
    test::ScratchFolder scratch;
    std::string package = scratch / "package.zip";
    PrivateKey key = NewKey();

    void SetUp() override {
        std::ofstream(package, std::ios::binary) << std::string(700 * 1024, 'p');  // past several read pieces
    }
    // Takes the real length and SHA-256 from ReadFileFacts so the statement describes the package
    // exactly.
    OfferStatement StatementOfPackage() {
        std::string error;
        const auto facts = signing::ReadFileFacts(package, error);
        OfferStatement statement = StatementFor("3.2");
        statement.length = facts->length;
        statement.sha256 = facts->sha256;
        return statement;
    }
};

// Starting from expectations that all hold, each case changes one: MD5 compares without regard to
// case, empty expectations accept, a key without signature or statement cannot verify, and a
// statement of another length or hash refuses; a missing file is Unreadable.
TEST_F(PackageChecksTest, RefusesAPackageThatFailsAnyOfItsChecks) {
    std::string error;
    const std::string signature = *signing::SignFile(package, key, error);
    PackageExpectations all;
    all.md5 = Md5Of(package);
    all.keys = {key.Public()};
    all.signature = signature;
    all.statement = StatementOfPackage();
    using Outcome = PackageVerdict::Outcome;
    struct Case {
        const char* name;
        std::function<void(PackageExpectations&)> change;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"everything holds", [](auto&) {}, Outcome::Accepted},
        {"nothing expected", [](auto& e) { e = {}; }, Outcome::Accepted},
        {"another MD5", [](auto& e) { e.md5 = std::string(32, '0'); }, Outcome::DigestDiffers},
        {"the MD5 in capitals", [](auto& e) { for (char& c : e.md5) c = static_cast<char>(std::toupper(c)); }, Outcome::Accepted},
        {"a key but no signature", [](auto& e) { e.signature.clear(); e.statement.reset(); }, Outcome::NotVerified},
        {"a signature of other bytes", [&](auto& e) { e.signature = signing::SignBytes("other", key); }, Outcome::NotVerified},
        {"a statement of another length", [](auto& e) { e.statement->length += 1; }, Outcome::NotVerified},
        {"a statement of another SHA-256", [](auto& e) { e.statement->sha256[0] = e.statement->sha256[0] == 'a' ? 'b' : 'a'; }, Outcome::NotVerified},
    };
    for (const Case& c : cases) {
        PackageExpectations expected = all;
        c.change(expected);
        EXPECT_EQ(CheckPackage(package, expected).outcome, c.outcome) << c.name;
    }
    EXPECT_EQ(CheckPackage(scratch / "missing.zip", all).outcome, Outcome::Unreadable);
}

// The replacement keeps the length (700 KiB of 'q' for 700 KiB of 'p') and its MD5 is recomputed,
// so only the statement's SHA-256 can tell the bytes apart.
TEST_F(PackageChecksTest, ASwappedPackageWithItsMd5MatchedIsCaughtByTheStatementAlone) {
    // The statement was made for the vendor's package; the attacker's bytes carry a matching
    // MD5 in the answer and no package signature.
    PackageExpectations expected;
    expected.statement = StatementOfPackage();
    std::ofstream(package, std::ios::binary | std::ios::trunc) << std::string(700 * 1024, 'q');
    expected.md5 = Md5Of(package);
    EXPECT_EQ(CheckPackage(package, expected).outcome, PackageVerdict::Outcome::NotVerified);
}

}  // namespace
}  // namespace vesker
