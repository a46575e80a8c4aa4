/*
 * Reads the offer out of a check answer through UpdateProtocol. It returns none when the answer is
 * empty or has no new version; otherwise it copies each UpdateFile field and the signed
 * statement's text and signature into an Offer.
 */
#include "update/offer.h"

#include "update/update_protocol.h"

namespace vesker {

namespace {

// Beside UpdateFile, so that an answer without it reads as before.
constexpr const char* kStatementElement = "OfferStatement";

}  // namespace

std::optional<Offer> ReadOffer(const std::string& answer) {
    // The protocol is built with an empty folder, since only its parsing is used here.
    const UpdateProtocol protocol(std::wstring{});
    if (answer.empty() || !protocol.HasNewVersion(answer)) return std::nullopt;
    UpdateInfo info;
    protocol.ParseUpdateInfo(answer, info);
    Offer offer;
    offer.version = info.Get("Version");
    offer.fileName = info.Get("FileName");
    offer.folderUrl = info.Get("FilePath");
    offer.md5 = info.Get("MD5");
    offer.size = info.Get("Size");
    offer.kitty = OfferAttribute(answer, "kitty");
    offer.signature = OfferAttribute(answer, "Signature");
    offer.description = info.Get("Description");
    offer.fullPackage = IsFullPackage(answer);
    offer.statement.text = AnswerAttribute(answer, kStatementElement, "Text");
    offer.statement.signature = AnswerAttribute(answer, kStatementElement, "Signature");
    return offer;
}

}  // namespace vesker
