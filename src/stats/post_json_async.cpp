#include "stats/post_json_async.h"

#include "net/http_client.h"
#include "util/thread_start.h"

namespace vesker {

JsonPoster JsonPosterFor(std::shared_ptr<HttpClient> client) {
    return [client = std::move(client)](const std::string& url, const KeyValueList& headers, const std::string& body) {
        if (url.empty() || body.empty()) return false;
        PostJob job{url, headers, body, client};
        StartThread([job = std::move(job)]() mutable { RunJsonPost(std::move(job)); });
        return true;
    };
}

}  // namespace vesker
