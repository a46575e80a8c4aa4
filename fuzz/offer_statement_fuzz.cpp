// The offer statement an answer carries: its text reader takes only the canonical text (what
// it reads writes back to the very same bytes), and the verifier refuses whatever its key did
// not sign, without fault, for any Text and Signature.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "signing/base64_text.h"
#include "signing/offer_statement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesker;
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::string error;
    const std::optional<signing::OfferStatement> statement = signing::ReadStatementText(text, error);
    FUZZ_CHECK(statement.has_value() == error.empty());
    if (statement) FUZZ_CHECK(signing::StatementText(*statement) == text);

    static const signing::PrivateKey key = *signing::PrivateKey::Generate();
    // The input as the Text (encoded, and as it stands) beside a signature the key never made.
    const signing::SignedStatement carried{signing::ToBase64(text),
                                           signing::ToBase64(std::string(64, '\0'))};
    std::string keyId;
    FUZZ_CHECK(!signing::VerifyStatement(carried, {key.Public()}, keyId, error));
    FUZZ_CHECK(keyId.empty());
    const signing::SignedStatement raw{text, text};
    FUZZ_CHECK(!signing::VerifyStatement(raw, {key.Public()}, keyId, error));
    if (statement) {
        const std::optional<signing::SignedStatement> signedByKey = signing::SignStatement(*statement, key);
        FUZZ_CHECK(signedByKey.has_value());
        const auto verified = signing::VerifyStatement(*signedByKey, {key.Public()}, keyId, error);
        FUZZ_CHECK(verified && signing::StatementText(*verified) == text);
    }
    return 0;
}
