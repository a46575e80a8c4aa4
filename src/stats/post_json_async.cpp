#include "stats/post_json_async.h"

#include "net/post_transfer.h"
#include "platform/trace.h"
#include "util/bounded_task_queue.h"

namespace vesker {

namespace {

// A host that never answers holds a worker for a post's whole time-out; more posts wait in
// line, and beyond the line the oldest is given up.
constexpr std::size_t kPostWorkers = 2;
constexpr std::size_t kMostWaitingPosts = 32;

}  // namespace

JsonPoster JsonPosterFor(TransferSettings settings) {
    auto queue = std::make_shared<BoundedTaskQueue>(kPostWorkers, kMostWaitingPosts);
    return [settings = std::move(settings), queue](const std::string& url, const KeyValueList& headers,
                                                   const std::string& body) {
        if (url.empty() || body.empty()) return false;
        switch (queue->Push([url, headers, body, settings] {
            if (!PostText(url, body, headers, settings).answer) platform::Trace("#Dudu#Post Data Error");
        })) {
        case QueuedTask::Queued:
            return true;
        case QueuedTask::QueuedDroppingOldest:
            platform::Trace("#Dudu#statistics post dropped: queue full");
            return true;
        case QueuedTask::NotQueued:
            break;
        }
        platform::Trace("#Dudu#Post Data Error");
        return false;
    };
}

}  // namespace vesker
