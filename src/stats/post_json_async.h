#pragma once

#include <memory>

#include "stats/json_poster.h"

namespace vesker {

class HttpClient;

// A poster that hands each post to a line served by two worker threads of its own (started with
// the first posts) through `client`, which reads the post's settings from its configuration and
// receives the answer as kJsonPostDone. It returns false and posts nothing when the URL or the
// body is empty. At most 32 posts wait in line; one more drops the oldest waiting post, with the
// trace line "#Dudu#statistics post dropped: queue full". A failure leaves a trace line; when no
// worker runs and none can be started the post is given up ("#Dudu#Post Data Error") and the
// poster returns false. A null client still posts, on the default settings, and its answer goes
// nowhere. Copies of the poster share its line; when the last goes, waiting posts are dropped
// and the workers end once their post is over.
JsonPoster JsonPosterFor(std::shared_ptr<HttpClient> client);

}  // namespace vesker
