#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "update/updater_folders.h"

namespace vesker {

// The update check: a `clientinfo` request built afresh from the local profile is posted to
// the check URLs in turn (BuildUrlList) until one answers. The client's status reports pass
// through Consume first, so a failed post moves on to the next URL unseen.
class UpdateCheck {
public:
    // The check URLs come from the program folder's config/config.xml, the request from the
    // installed folder's local profile and suite version.
    UpdateCheck(std::shared_ptr<HttpClient> client, UpdaterFolders folders);

    // Posts to the first URL and returns at once; the check ends with the client's
    // kCheckResponse or one kTransferFailure "post", also when no post could be started (no
    // thread for it). A check asked for while one is under way is not started again (false).
    bool Start();

    // Takes a status report of the client: true when it was a failed post that moved on to
    // the next URL (the report goes no further); false for anything to pass on.
    bool Consume(int code, const void* data);

private:
    bool PostNextCandidate();
    void End();

    const std::shared_ptr<HttpClient> client_;
    const UpdaterFolders folders_;
    std::atomic<bool> underWay_{false};
    std::mutex mutex_;  // guards candidateUrls_
    std::vector<std::string> candidateUrls_;
};

}  // namespace vesker
