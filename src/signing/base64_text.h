#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesker::signing {

// Standard base64 with padding, as keys and signatures are written.
std::string ToBase64(std::string_view bytes);

// The bytes of `text` when it is base64 of exactly `length` bytes; white space anywhere
// (a key broken over lines in a configuration file) is passed over. Empty for anything else.
std::optional<std::string> FromBase64(std::string_view text, std::size_t length);
// The same for a text of at most `longest` bytes.
std::optional<std::string> FromBase64AtMost(std::string_view text, std::size_t longest);

}  // namespace vesker::signing
