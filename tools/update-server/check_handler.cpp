/*
 * Answers checks for a single fixed release. It reads the client's version, compares it with the
 * release in version order, and either answers "up to date" or copies the offer with a folder URL
 * built from the request's Host header or its local address.
 */
#include "check_handler.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "check_request.h"
#include "package_handler.h"
#include "util/version_order.h"

namespace vesker {

namespace {

constexpr const char* kXmlType = "text/xml; charset=utf-8";

// Letters, digits and the punctuation of host names, IPv4 and bracketed IPv6 addresses and
// ports; anything else (a slash, "@", a space) would change what the URL means.
bool IsPlainHost(const std::string& host) {
    // An empty Host value fails here too, so the answer becomes a 400 rather than a URL with no
    // host.
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    });
}

std::string LocalAddressOf(const httplib::Request& request) {
    // An IPv6 local address is bracketed, so "::1" on port 8080 becomes "[::1]:8080".
    const bool isIpv6 = request.local_addr.find(':') != std::string::npos;
    const std::string address = isIpv6 ? "[" + request.local_addr + "]" : request.local_addr;
    return address + ":" + std::to_string(request.local_port);
}

void Reject(const std::string& reason, httplib::Response& response) {
    response.status = 400;
    response.set_content(reason + "\n", "text/plain");
}

}  // namespace

std::optional<std::string> PackagesFolderUrl(const httplib::Request& request, const std::string& scheme) {
    // Without a Host header, the URL uses the address and port the connection arrived on.
    const std::string host = request.has_header("Host") ? request.get_header_value("Host") : LocalAddressOf(request);
    if (!IsPlainHost(host)) return std::nullopt;
    return scheme + "://" + host + kPackagesFolder;
}

CheckHandler::CheckHandler(ReleaseOffer offer, std::string urlScheme)
    : offer_(std::move(offer)), urlScheme_(std::move(urlScheme)) {}

void CheckHandler::Answer(const httplib::Request& request, httplib::Response& response) const {
    const std::optional<std::string> clientVersion = ReadClientVersion(request.body);
    if (!clientVersion) return Reject("the body is not a clientinfo document", response);
    // An equal version is answered as up to date; only a release that is strictly newer is
    // offered.
    if (!IsNewerVersion(offer_.version, *clientVersion)) {
        response.set_content(BuildUpToDateDocument(), kXmlType);
        return;
    }
    std::optional<std::string> folderUrl = PackagesFolderUrl(request, urlScheme_);
    if (!folderUrl) return Reject("the Host header is not a plain host and port", response);
    // Copied per request, so that Answer stays const and the shared offer_ is never changed
    // between threads.
    ReleaseOffer offer = offer_;
    offer.folderUrl = std::move(*folderUrl);
    response.set_content(BuildOfferDocument(offer), kXmlType);
}

}  // namespace vesker
