/*
 * Implements the signing tool's offer statement commands. SignOffer parses its options into an
 * OfferStatement and fills in the package's base name, length, SHA-256 and an expiry of now plus
 * the valid days. It then signs the statement and prints it as the OfferStatement element.
 * VerifyOffer reads a check answer of at most 1 MiB, parses its offer, and checks the statement
 * against one public key, the current time and an optional installed version. Given a package, it
 * also checks the file against the offer's MD5, its signature if present, and the statement;
 * PrintKeyId prints a key's short id.
 */
#include "offer_commands.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "signing/offer_statement.h"
#include "signing/package_signature.h"
#include "signing/sha256_stream.h"
#include "signing/signing_keys.h"
#include "update/offer.h"
#include "update/offer_statement_check.h"
#include "update/package_checks.h"

namespace vesker::sign_tool {

namespace {

using namespace vesker::signing;

constexpr int kDefaultValidDays = 30;
constexpr int kLongestValidDays = 3650;
// An answer of exactly this many bytes is accepted; one byte more is refused.
constexpr std::size_t kLongestAnswer = 1024 * 1024;  // as the updater reads it
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// The statement gathers the version, channel and flags while the options are read; the file facts
// and expiry are added later by SignOffer.
struct SignOfferOptions {
    std::string privateFile;
    std::string package;
    OfferStatement statement;
    int validDays = kDefaultValidDays;
};

std::optional<int> ReadDays(const std::string& text) {
    // At most four digits keeps stoi from overflowing; "0" and "3651" fall outside 1 to 3650.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int days = std::stoi(text);
    if (days < 1 || days > kLongestValidDays) return std::nullopt;
    return days;
}

// The options, or a message of what is wrong with them.
std::optional<SignOfferOptions> ReadSignOfferOptions(const std::vector<std::string>& arguments, std::string& error) {
    SignOfferOptions options;
    // PRIVATE_FILE must come first and may not look like an option.
    if (arguments.empty() || arguments[0].rfind("--", 0) == 0) {
        error = "sign-offer wants PRIVATE_FILE first";
        return std::nullopt;
    }
    options.privateFile = arguments[0];
    // Any word besides --critical and --rollback takes the next word as its value, even one
    // starting with "--"; a repeated option keeps its last value.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--critical") { options.statement.critical = true; continue; }
        if (name == "--rollback") { options.statement.rollback = true; continue; }
        if (i + 1 >= arguments.size()) {
            error = name + " wants a value";
            return std::nullopt;
        }
        const std::string& value = arguments[++i];
        if (name == "--package") options.package = value;
        else if (name == "--version") options.statement.version = value;
        else if (name == "--from") options.statement.fromVersion = value;
        else if (name == "--channel") options.statement.channel = value;
        else if (name == "--valid-days") {
            const std::optional<int> days = ReadDays(value);
            if (!days) {
                error = "--valid-days takes a whole number of days from 1 to " + std::to_string(kLongestValidDays);
                return std::nullopt;
            }
            options.validDays = *days;
        } else {
            error = "unknown option " + name;
            return std::nullopt;
        }
    }
    if (options.package.empty() || options.statement.version.empty()) {
        error = "sign-offer wants --package FILE and --version V";
        return std::nullopt;
    }
    // The statement is differential exactly when --from was given a non-empty version.
    options.statement.differential = !options.statement.fromVersion.empty();
    return options;
}

// Without a '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept;
// "out/pkg.bin" gives "pkg.bin".
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::optional<std::string> ReadAnswerFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // One byte more than the limit is read, so a longer file can be told from one of exactly the
    // limit.
    std::string text(kLongestAnswer + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Reaching end of file sets only the fail bit, so short files pass; a read error or more than
    // the limit is refused.
    if (file.bad() || static_cast<std::size_t>(file.gcount()) > kLongestAnswer) return std::nullopt;
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

}  // namespace

int Complain(int status, const std::string& message) {
    std::fprintf(stderr, "vesker-sign: %s\n", message.c_str());
    return status;
}

int SignOffer(const std::vector<std::string>& arguments) {
    std::string error;
    std::optional<SignOfferOptions> options = ReadSignOfferOptions(arguments, error);
    if (!options) return Complain(kWrongUse, error);
    const std::optional<PrivateKey> key = ReadPrivateKeyFile(options->privateFile, error);
    if (!key) return Complain(kWrongUse, error);
    const std::optional<FileFacts> facts = ReadFileFacts(options->package, error);
    if (!facts) return Complain(kWrongUse, error);

    OfferStatement& statement = options->statement;
    statement.fileName = BaseName(options->package);
    statement.length = facts->length;
    statement.sha256 = facts->sha256;
    // Expiry in seconds from now: 30 days adds 30 × 86400 = 2,592,000.
    statement.expires = static_cast<std::int64_t>(std::time(nullptr)) + options->validDays * kSecondsPerDay;
    const std::optional<SignedStatement> carried = SignStatement(statement, *key);
    if (!carried) return Complain(kWrongUse, "a version, channel or file name holds a line break or other control character");
    std::printf("<OfferStatement Text=\"%s\" Signature=\"%s\"/>\n", carried->text.c_str(), carried->signature.c_str());
    return 0;
}

int VerifyOffer(const std::vector<std::string>& arguments) {
    std::vector<std::string> positional;
    StatementContext context;
    context.now = static_cast<std::int64_t>(std::time(nullptr));
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // An --installed with no word after it is kept as a positional word, which then fails the
        // count check.
        if (arguments[i] == "--installed" && i + 1 < arguments.size()) context.installedVersion = arguments[++i];
        else positional.push_back(arguments[i]);
    }
    if (positional.size() < 2 || positional.size() > 3) return Complain(kWrongUse, "verify-offer wants PUBLIC_KEY ANSWER_FILE [PACKAGE]");
    const std::optional<PublicKey> key = ReadPublicKeyText(positional[0]);
    // The text is not repeated: given by mistake, it may be the private key.
    if (!key) return Complain(kWrongUse, "PUBLIC_KEY is no public key (base64 of 32 bytes)");
    const std::optional<std::string> answer = ReadAnswerFile(positional[1]);
    if (!answer) return Complain(kWrongUse, "cannot read " + positional[1] + " (or it is longer than 1 MiB)");
    const std::optional<Offer> offer = ReadOffer(*answer);
    if (!offer) return Complain(kFailed, positional[1] + " offers no release");

    // Only the one key given is accepted for the statement.
    const StatementVerdict verdict = CheckOfferStatement(*offer, {*key}, context);
    if (!verdict.statement) return Complain(kFailed, std::string("the offer statement does not hold (") + verdict.rule + "): " + verdict.why);
    std::printf("statement holds: version %s, key %s, expires %s\n", verdict.statement->version.c_str(),
                verdict.keyId.c_str(), UtcTimeText(verdict.statement->expires).c_str());
    if (positional.size() < 3) return 0;

    PackageExpectations expected;
    expected.md5 = offer->md5;
    // A package signature is required only when the offer carries one; the MD5 and the checked
    // statement always apply.
    if (!offer->signature.empty()) {
        expected.keys = {*key};
        expected.signature = offer->signature;
    }
    expected.statement = verdict.statement;
    const PackageVerdict package = CheckPackage(positional[2], expected);
    switch (package.outcome) {
        case PackageVerdict::Outcome::Accepted: break;
        // An unreadable package counts as wrong use (2); any other refusal is a failed check (1).
        case PackageVerdict::Outcome::Unreadable: return Complain(kWrongUse, positional[2] + ": " + package.why);
        default: return Complain(kFailed, positional[2] + ": " + package.why);
    }
    std::printf("package holds: %s\n", positional[2].c_str());
    return 0;
}

int PrintKeyId(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return Complain(kWrongUse, "key-id wants PUBLIC_KEY");
    const std::optional<PublicKey> key = ReadPublicKeyText(arguments[0]);
    if (!key) return Complain(kWrongUse, "PUBLIC_KEY is no public key (base64 of 32 bytes)");
    std::printf("%s\n", KeyId(*key).c_str());
    return 0;
}

}  // namespace vesker::sign_tool
