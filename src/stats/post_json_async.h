#pragma once

#include <string>

#include "net/post_job.h"

namespace vesker {

// Starts posting `body` to `url` with the header lines in list order, on a thread of its
// own, through the process's current HTTP client, and returns at once. False and nothing
// started when the URL or the body is empty. Nobody waits for the outcome: a failure
// leaves a trace line, and when no thread can be started the document is lost.
bool PostJsonAsync(const std::string& url, const KeyValueList& headers, const std::string& body);

}  // namespace vesker
