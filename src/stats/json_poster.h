#pragma once

#include <functional>
#include <string>

#include "net/post_transfer.h"

namespace vesker {

// Starts posting `body` to `url` with the header lines in list order and returns at once:
// true when the post was started. Nobody waits for its outcome.
using JsonPoster = std::function<bool(const std::string& url, const KeyValueList& headers, const std::string& body)>;

}  // namespace vesker
