#include "stats/post_json_async.h"

#include "net/http_client.h"
#include "util/thread_start.h"

namespace vesker {

bool PostJsonAsync(const std::string& url, const KeyValueList& headers, const std::string& body) {
    if (url.empty() || body.empty()) return false;
    PostJob job{url, headers, body, CurrentHttpClient()};
    StartThread([job = std::move(job)]() mutable { RunJsonPost(std::move(job)); });
    return true;
}

}  // namespace vesker
