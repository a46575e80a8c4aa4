#pragma once

#include <string>

#include "net/post_job.h"

namespace vesker {

// The pairs as one flat JSON object of strings, in list order, with no white space:
// {"key":"value",...}. Keys and values are escaped, so no text can end its string early
// or add a field; bytes from 0x80 up (UTF-8 or locale text) pass unchanged.
std::string BuildFlatJson(const KeyValueList& fields);

}  // namespace vesker
