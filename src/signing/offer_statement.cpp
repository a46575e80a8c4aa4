/*
 * Writes, reads, signs and verifies the one canonical text of an offer statement. StatementText is
 * the only writer. ReadStatementText splits a text into its fixed lines, parses each value, then
 * requires StatementText to write the very same bytes back, so no text has two readings.
 * VerifyStatement decodes the base64 text and signature, tries the signature against each key, and
 * parses the text only after one holds.
 */
#include "signing/offer_statement.h"

#include <array>
#include <charconv>
#include <ctime>

#include "signing/base64_text.h"

namespace vesker::signing {

namespace {

constexpr std::string_view kFirstLine = "vesker-offer-statement 1";
// Writer and reader share this limit, so every text StatementText writes is short enough for
// VerifyStatement to decode.
constexpr std::size_t kLongestText = 4096;
constexpr std::size_t kSha256HexLength = 64;
constexpr std::array<std::string_view, 10> kFieldNames = {"version", "file",     "length",   "sha256",  "type",
                                                          "from",    "channel",  "critical", "rollback", "expires"};

// Rejects bytes below 0x20 and 0x7f, so a value cannot hold a line feed that would forge another
// field line; bytes from 0x80 up, such as UTF-8, pass.
bool IsPlainText(std::string_view value) {
    for (const unsigned char c : value)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool IsLowerHex(std::string_view value, std::size_t length) {
    if (value.size() != length) return false;
    for (const char c : value)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Digits only, no sign and no leading zero: one number, one text.
std::optional<std::uint64_t> ReadCanonicalNumber(std::string_view text) {
    // "0" passes and "007" does not; from_chars refuses a sign and reports a value above 2^64−1 as
    // out of range, and the end check refuses trailing text such as "12a".
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<bool> ReadFlag(std::string_view text) {
    if (text == "0") return false;
    if (text == "1") return true;
    return std::nullopt;
}

// The field values in their fixed order, or why the text is not a statement's.
std::optional<std::array<std::string_view, kFieldNames.size()>> SplitFields(std::string_view text, std::string& error) {
    if (text.size() > kLongestText) {
        error = "the statement is longer than " + std::to_string(kLongestText) + " bytes";
        return std::nullopt;
    }
    // Takes the text up to the next line feed and drops both from `text`; a last line without its
    // feed is never returned, so every line, the last too, must end with one.
    auto nextLine = [&text]() -> std::optional<std::string_view> {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        return line;
    };
    if (nextLine() != kFirstLine) {
        error = "the statement does not begin with \"" + std::string(kFirstLine) + "\"";
        return std::nullopt;
    }
    std::array<std::string_view, kFieldNames.size()> values;
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        const std::optional<std::string_view> line = nextLine();
        const std::string_view name = kFieldNames[i];
        if (!line || line->size() <= name.size() || line->substr(0, name.size()) != name || (*line)[name.size()] != '=') {
            error = "the statement's line " + std::to_string(i + 2) + " is not \"" + std::string(name) + "=…\"";
            return std::nullopt;
        }
        values[i] = line->substr(name.size() + 1);
    }
    // Anything after the tenth field's line feed, even one empty line, is refused.
    if (!text.empty()) {
        error = "the statement has more than its lines";
        return std::nullopt;
    }
    return values;
}

}  // namespace

std::string UtcTimeText(std::int64_t secondsSince1970) {
    const std::time_t time = static_cast<std::time_t>(secondsSince1970);
    std::tm parts{};
    // Times before 1970, and times gmtime_r cannot break down, give the empty text, which
    // StatementText takes as an expiry it cannot write.
    if (secondsSince1970 < 0 || gmtime_r(&time, &parts) == nullptr) return {};
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, length);
}

std::optional<std::int64_t> ReadUtcTimeText(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ, each part its digits; the time must be one the calendar has.
    constexpr std::string_view kShape = "0000-00-00T00:00:00Z";
    if (text.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digitWanted = kShape[i] == '0';
        const bool isDigit = text[i] >= '0' && text[i] <= '9';
        // Places marked '0' in kShape need a digit and every other place its exact character, so
        // "2027-1-12T10:00:00Z" fails on its length and "2027-01-12 10:00:00Z" on its separator.
        if (digitWanted != isDigit || (!digitWanted && text[i] != kShape[i])) return std::nullopt;
    }
    auto number = [text](std::size_t at, std::size_t length) {
        int value = 0;
        std::from_chars(text.data() + at, text.data() + at + length, value);
        return value;
    };
    std::tm parts{};
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(5, 2) - 1;
    parts.tm_mday = number(8, 2);
    parts.tm_hour = number(11, 2);
    parts.tm_min = number(14, 2);
    parts.tm_sec = number(17, 2);
    // timegm rolls out-of-range parts over instead of refusing them: "2027-02-31T00:00:00Z"
    // becomes 3 March, whose text differs, so the comparison refuses it; hour 24 and second 60
    // fail the same way, and dates before 1970 fail on the sign.
    const std::time_t seconds = timegm(&parts);
    if (seconds < 0 || UtcTimeText(seconds) != text) return std::nullopt;  // 31 February and the like
    return static_cast<std::int64_t>(seconds);
}

std::string StatementText(const OfferStatement& statement) {
    const std::string expires = UtcTimeText(statement.expires);
    // A full package needs an empty from and a differential one a non-empty from;
    // differential=true with from="" fails here.
    const bool fromMatchesType = statement.differential == !statement.fromVersion.empty();
    if (statement.version.empty() || statement.fileName.empty() || !IsLowerHex(statement.sha256, kSha256HexLength) ||
        !fromMatchesType || expires.empty())
        return {};
    for (const std::string* text : {&statement.version, &statement.fileName, &statement.fromVersion, &statement.channel})
        if (!IsPlainText(*text)) return {};
    std::string text(kFirstLine);
    auto field = [&text](std::string_view name, std::string_view value) {
        text.append("\n").append(name).append("=").append(value);
    };
    field("version", statement.version);
    field("file", statement.fileName);
    field("length", std::to_string(statement.length));
    field("sha256", statement.sha256);
    field("type", statement.differential ? "differential" : "full");
    field("from", statement.fromVersion);
    field("channel", statement.channel);
    field("critical", statement.critical ? "1" : "0");
    field("rollback", statement.rollback ? "1" : "0");
    field("expires", expires);
    text += "\n";
    // The limit is the reader's, so only a text that can be read back is written.
    return text.size() <= kLongestText ? text : std::string();
}

std::optional<OfferStatement> ReadStatementText(std::string_view text, std::string& error) {
    const auto values = SplitFields(text, error);
    if (!values) return std::nullopt;
    const auto& [version, file, length, sha256, type, from, channel, critical, rollback, expires] = *values;
    OfferStatement statement;
    statement.version = version;
    statement.fileName = file;
    statement.sha256 = sha256;
    statement.fromVersion = from;
    statement.channel = channel;
    const std::optional<std::uint64_t> byteCount = ReadCanonicalNumber(length);
    const std::optional<bool> isCritical = ReadFlag(critical);
    const std::optional<bool> isRollback = ReadFlag(rollback);
    const std::optional<std::int64_t> expiry = ReadUtcTimeText(expires);
    // Only the forms are checked here. A value of the right form can still fail the rewrite below,
    // such as an uppercase sha256 or a version ending in a carriage return.
    if (!byteCount || !isCritical || !isRollback || !expiry || (type != "full" && type != "differential")) {
        error = "the statement has a value of the wrong form";
        return std::nullopt;
    }
    statement.length = *byteCount;
    statement.critical = *isCritical;
    statement.rollback = *isRollback;
    statement.expires = *expiry;
    statement.differential = type == "differential";
    // Whatever else is wrong (a control character, a differential package without its
    // installed version) shows as a text that does not write back the same.
    if (StatementText(statement) != text) {
        error = "the statement is not in its canonical form";
        return std::nullopt;
    }
    return statement;
}

std::optional<SignedStatement> SignStatement(const OfferStatement& statement, const PrivateKey& key) {
    const std::string text = StatementText(statement);
    if (text.empty() || !EnsureSodiumInitialised()) return std::nullopt;
    unsigned char signature[crypto_sign_BYTES];
    // Signs the decoded canonical bytes in one pass with plain Ed25519, not the pre-hashed form
    // used for packages; VerifyStatement checks these same bytes after decoding the base64.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         key.Bytes());
    return SignedStatement{ToBase64(text),
                           ToBase64(std::string_view(reinterpret_cast<const char*>(signature), sizeof signature))};
}

std::string KeyId(const PublicKey& key) {
    EnsureSodiumInitialised();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, key.data(), key.size());
    // Each digest byte gives two hex characters, high nibble first, so 8 bytes make a 16-character
    // id; a first byte of 0x3c gives "3c".
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < 8; ++i) {
        id += kHex[digest[i] >> 4];
        id += kHex[digest[i] & 0xf];
    }
    return id;
}

std::optional<OfferStatement> VerifyStatement(const SignedStatement& carried, const std::vector<PublicKey>& keys,
                                              std::string& keyId, std::string& error) {
    // Only both parts empty count as carrying no statement; with just one part empty, the checks
    // below refuse it instead.
    if (carried.text.empty() && carried.signature.empty()) {
        error = "the offer carries no statement";
        return std::nullopt;
    }
    // The signature must decode to exactly 64 bytes and the text to at most kLongestText, so
    // oversized input is refused before any signature work.
    const std::optional<std::string> signature = FromBase64(carried.signature, crypto_sign_BYTES);
    const std::optional<std::string> text = FromBase64AtMost(carried.text, kLongestText);
    if (!signature || !text) {
        error = "the statement or its signature is no base64 text";
        return std::nullopt;
    }
    if (!EnsureSodiumInitialised()) {
        error = "signatures cannot be checked here";
        return std::nullopt;
    }
    // Keys are tried in their given order and the first that verifies wins; with no keys the loop
    // is skipped and the none-of-the-keys error follows.
    for (const PublicKey& key : keys) {
        if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                        reinterpret_cast<const unsigned char*>(text->data()), text->size(),
                                        key.data()) != 0)
            continue;
        // keyId is set as soon as the signature holds and before the text is read, so it names the
        // key even when ReadStatementText then refuses the text.
        keyId = KeyId(key);
        return ReadStatementText(*text, error);
    }
    error = "the statement's signature holds for none of the configured keys";
    return std::nullopt;
}

}  // namespace vesker::signing
