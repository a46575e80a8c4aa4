#pragma once

#include <optional>
#include <string>

namespace vesker {

// The `softwareversion` text of a check request (empty when the element is missing or has
// no text); nothing when the body is not XML whose root element is `clientinfo`.
std::optional<std::string> ReadClientVersion(const std::string& body);

}  // namespace vesker
