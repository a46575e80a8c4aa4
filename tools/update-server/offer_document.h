#pragma once

#include <optional>
#include <string>

#include "signing/offer_statement.h"

namespace vesker {

// The release a check answer offers: the attributes of its `UpdateFile` element and the
// text of its `Description` element.
struct ReleaseOffer {
    std::string version;
    std::string size;
    std::string fileName;
    std::string folderUrl;  // where the package is fetched from, without the file name
    std::string md5;
    std::optional<std::string> signature;  // the attribute is left out when there is none
    std::optional<signing::SignedStatement> statement;  // the OfferStatement element beside UpdateFile
    std::string operatingSystem;
    std::string kitty;  // the attribute that shows the offer even to a user who skipped it; left out when empty
    std::string description;
};

// The answer offering `offer`.
std::string BuildOfferDocument(const ReleaseOffer& offer);

// The answer for a client that is up to date: `ErrMsg` "no Version".
std::string BuildUpToDateDocument();

}  // namespace vesker
