#pragma once

#include <string>

#include "net/post_transfer.h"

namespace vesker {

// The pairs as one flat JSON object of strings, in list order, with no white space:
// {"key":"value",...}. Keys and values are escaped, so no text can end its string early
// or add a field. The document is always UTF-8: well-formed UTF-8 passes unchanged, every other
// byte from 0x80 up (broken UTF-8, text in another character set) becomes U+FFFD.
std::string BuildFlatJson(const KeyValueList& fields);

// `text` as one JSON string, quotes included, escaped and made UTF-8 as BuildFlatJson does: for
// documents that hold more than strings.
std::string JsonString(const std::string& text);

}  // namespace vesker
