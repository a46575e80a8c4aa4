#pragma once

#include <optional>
#include <string>

#include "offer_document.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vesker {

// Answers check requests (a posted `clientinfo` document) for one release: the offer when
// the client's `softwareversion` comes before the release in the updater's version order,
// "no Version" otherwise, 400 for a body that is no `clientinfo` document.
// The folder URL of the packages as the client reached this server (`scheme`://Host/packages);
// nothing for a malformed Host header.
std::optional<std::string> PackagesFolderUrl(const httplib::Request& request, const std::string& scheme);

class CheckHandler {
public:
    // `offer` holds everything but the folder URL, which each answer builds from the address
    // the client reached the server by and `urlScheme` ("http" or "https").
    CheckHandler(ReleaseOffer offer, std::string urlScheme);

    void Answer(const httplib::Request& request, httplib::Response& response) const;

private:
    ReleaseOffer offer_;
    std::string urlScheme_;
};

}  // namespace vesker
