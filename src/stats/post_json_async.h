#pragma once

#include <memory>

#include "stats/json_poster.h"

namespace vesker {

class HttpClient;

// A poster that starts each post on a thread of its own through `client`, which reads the
// post's settings from its configuration and receives the answer as kJsonPostDone. It
// returns false and starts nothing when the URL or the body is empty. A failure leaves a
// trace line; when no thread can be started the document is lost. A null client still
// posts, on the default settings, and its answer goes nowhere.
JsonPoster JsonPosterFor(std::shared_ptr<HttpClient> client);

}  // namespace vesker
