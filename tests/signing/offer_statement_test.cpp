/*
 * Checks the offer statement: its canonical line-per-field text, reading that text back, and
 * signing it with a private key and verifying it against a list of public keys. `StatementText`
 * gives "" for a statement that cannot be written. `ReadStatementText` and `VerifyStatement`
 * refuse with a filled error text. `VerifyStatement` also reports the id of the key that matched.
 */
#include "signing/offer_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signing/base64_text.h"
#include "signing/test_keys.h"

namespace vesker::signing {
namespace {

// A full-package statement that is valid in every field. Each test changes only what it checks.
OfferStatement SomeStatement() {
    OfferStatement statement;
    statement.version = "3.2.0.0";
    statement.fileName = "vesker-3.2.0.0.zip";
    statement.length = 73400320;
    statement.sha256 = std::string(64, 'a');
    statement.channel = "stable";
    statement.expires = *ReadUtcTimeText("2027-01-12T10:00:00Z");
    return statement;
}

// Fixes the exact text: a first line naming the format and its number, then fields in a fixed
// order. Flags are written as 1 or 0 and the type as "differential" with its from version.
TEST(OfferStatementText, IsTheDocumentedCanonicalText) {
    OfferStatement statement = SomeStatement();
    statement.differential = true;
    statement.fromVersion = "3.1.0.0";
    statement.critical = true;
    EXPECT_EQ(StatementText(statement),
              "vesker-offer-statement 1\nversion=3.2.0.0\nfile=vesker-3.2.0.0.zip\nlength=73400320\nsha256=" +
                  std::string(64, 'a') +
                  "\ntype=differential\nfrom=3.1.0.0\nchannel=stable\ncritical=1\nrollback=0\n"
                  "expires=2027-01-12T10:00:00Z\n");
}

// Reading back a written text has to give the same text again, including a set rollback flag, an
// empty channel and the expiry time.
TEST(OfferStatementText, ReadsBackWhatItWrites) {
    OfferStatement statement = SomeStatement();
    statement.rollback = true;
    statement.channel.clear();
    std::string error;
    const auto read = ReadStatementText(StatementText(statement), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(StatementText(*read), StatementText(statement));
    EXPECT_TRUE(read->rollback);
    EXPECT_EQ(read->expires, statement.expires);
}

// Each case breaks one field of an otherwise valid statement. A line break, a control character, a
// digest that is not 64 lower-case characters, or a type that does not match the from version all
// make the text "".
TEST(OfferStatementText, WritesNothingForFieldsThatCannotStandInIt) {
    const std::vector<std::pair<const char*, void (*)(OfferStatement&)>> cases = {
        {"line break in the version", [](OfferStatement& s) { s.version = "3.2\nversion=9"; }},
        {"control character in the file name", [](OfferStatement& s) { s.fileName += '\x01'; }},
        {"empty version", [](OfferStatement& s) { s.version.clear(); }},
        {"upper-case digest", [](OfferStatement& s) { s.sha256 = std::string(64, 'A'); }},
        {"short digest", [](OfferStatement& s) { s.sha256.pop_back(); }},
        {"differential without its version", [](OfferStatement& s) { s.differential = true; }},
        {"installed version for a full package", [](OfferStatement& s) { s.fromVersion = "3.1"; }},
        {"expiry before 1970", [](OfferStatement& s) { s.expires = -1; }},
    };
    for (const auto& [name, change] : cases) {
        OfferStatement statement = SomeStatement();
        change(statement);
        EXPECT_EQ(StatementText(statement), "") << name;
    }
}

// Each case changes one detail of a valid text. All of them have to be refused with an error, so
// only the exact canonical form is read.
TEST(OfferStatementText, RefusesEveryOtherText) {
    const std::string good = StatementText(SomeStatement());
    // Replaces the first match only. The good text is a full package, so it holds "type=full",
    // "from=\n", "critical=0" and "rollback=0" for the cases to change.
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"another first line", replaced("statement 1", "statement 2")},
        {"no last line feed", good.substr(0, good.size() - 1)},
        {"a line more", good + "extra=1\n"},
        {"carriage returns", replaced("\nversion", "\r\nversion")},
        {"fields swapped", replaced("critical=0\nrollback=0", "rollback=0\ncritical=0")},
        {"leading zero in the length", replaced("length=7", "length=07")},
        {"signed length", replaced("length=7", "length=+7")},
        {"length past 64 bits", replaced("length=73400320", "length=99999999999999999999")},
        {"flag of another form", replaced("critical=0", "critical=no")},
        {"unknown type", replaced("type=full", "type=delta")},
        {"full package naming an installed version", replaced("from=\n", "from=3.1\n")},
        {"differential without its version", replaced("type=full", "type=differential")},
        {"no expiry", replaced("expires=2027-01-12T10:00:00Z", "expires=")},
        {"local time", replaced("10:00:00Z", "10:00:00+01")},
        {"a day the calendar has not", replaced("2027-01-12", "2027-02-30")},
        {"a zero byte", replaced("stable", std::string("sta\0le", 6))},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) {
        std::string error;
        EXPECT_FALSE(ReadStatementText(text, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

// Each test gets two new keys: `vendorKey` signs, and `otherKey` plays a key that did not sign.
class SignedStatementTest : public testing::Test {
protected:
    PrivateKey vendorKey = test::NewKey();
    PrivateKey otherKey = test::NewKey();
};

// Verification succeeds when the signing key is anywhere in the configured list. `keyId` names
// that key even when another key comes first.
TEST_F(SignedStatementTest, HoldsForAnyOneOfTheConfiguredKeys) {
    const auto carried = SignStatement(SomeStatement(), vendorKey);
    ASSERT_TRUE(carried);
    for (const std::vector<PublicKey>& keys : {std::vector{vendorKey.Public()},
                                               std::vector{otherKey.Public(), vendorKey.Public()}}) {
        std::string keyId, error;
        const auto statement = VerifyStatement(*carried, keys, keyId, error);
        ASSERT_TRUE(statement) << error;
        EXPECT_EQ(statement->version, "3.2.0.0");
        EXPECT_EQ(keyId, KeyId(vendorKey.Public()));
    }
}

// Each case is refused with an error and leaves `keyId` empty. The cases cover: no statement, a
// stranger's key, the text or signature swapped for another signed text, a cut signature, text
// that is not base64, and text too long. An empty key list refuses even the good statement.
TEST_F(SignedStatementTest, RefusesWhatItsKeysDidNotSign) {
    const SignedStatement carried = *SignStatement(SomeStatement(), vendorKey);
    OfferStatement replayed = SomeStatement();
    replayed.version = "3.3.0.0";
    const std::string replayedText = ToBase64(StatementText(replayed));
    const std::vector<std::pair<const char*, SignedStatement>> cases = {
        {"no statement", {}},
        {"another key's", *SignStatement(SomeStatement(), otherKey)},
        {"text changed after signing", {replayedText, carried.signature}},
        {"signature of another text", {carried.text, SignStatement(replayed, vendorKey)->signature}},
        {"signature cut short", {carried.text, carried.signature.substr(0, 40)}},
        {"text no base64", {"%%%", carried.signature}},
        {"text too long", {ToBase64(std::string(5000, 'x')), carried.signature}},
    };
    for (const auto& [name, statement] : cases) {
        std::string keyId, error;
        EXPECT_FALSE(VerifyStatement(statement, {vendorKey.Public()}, keyId, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(keyId, "") << name;
    }
    std::string keyId, error;
    EXPECT_FALSE(VerifyStatement(carried, {}, keyId, error)) << "no key configured";
}

// A key id depends only on the key, differs between keys, and is 16 characters long.
TEST_F(SignedStatementTest, KeyIdsAreShortStableAndDistinct) {
    EXPECT_EQ(KeyId(vendorKey.Public()), KeyId(vendorKey.Public()));
    EXPECT_NE(KeyId(vendorKey.Public()), KeyId(otherKey.Public()));
    EXPECT_EQ(KeyId(vendorKey.Public()).size(), 16u);
}

}  // namespace
}  // namespace vesker::signing
