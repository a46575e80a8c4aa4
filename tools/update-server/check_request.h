#pragma once

#include <optional>
#include <string>

namespace vesker {

// The `softwareversion` text of a check request (empty when the element is missing or has
// no text); nothing when the body is not XML whose root element is `clientinfo`.
std::optional<std::string> ReadClientVersion(const std::string& body);

// What a check request tells of its client: `softwareversion`, `unsignedid` and `extendParam`
// (the updater's branch: the channel); nothing when the body is not a clientinfo document.
struct ClientFacts {
    std::string version;
    std::string clientId;
    std::string channel;
};
std::optional<ClientFacts> ReadClientFacts(const std::string& body);

}  // namespace vesker
