#pragma once

#include <optional>
#include <string>

#include "signing/offer_statement.h"

namespace vesker {

// One offered release, read once from the check answer.
struct Offer {
    std::string version;      // UpdateFile Version
    std::string fileName;     // UpdateFile Filename
    std::string folderUrl;    // UpdateFile URL: the folder on the server
    std::string md5;          // UpdateFile MD5; empty when the server gave none
    std::string signature;    // UpdateFile Signature: the vendor's signature of the package, base64
    std::string size;         // UpdateFile Size, as the server wrote it
    std::string kitty;        // UpdateFile kitty: the server insists on showing it
    std::string description;  // the Description element, else the UpdateFile attribute
    bool fullPackage = false; // Size of 20 or more: the full setup package
    // The vendor's signed statement of this offer: the OfferStatement element's Text and
    // Signature; empty from servers that sign no offers.
    signing::SignedStatement statement;

    // The folder URL, "/" and the file name; the "/" is always put in.
    std::string DownloadUrl() const { return folderUrl + "/" + fileName; }
};

// The offer of a check answer: present when the answer has an UpdateFile and no ErrMsg.
std::optional<Offer> ReadOffer(const std::string& answer);

}  // namespace vesker
