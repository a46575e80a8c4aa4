#include "update/update_check.h"

#include <cstring>

#include "update/check_urls.h"
#include "update/update_protocol.h"
#include "util/text_codec.h"

namespace vesker {

namespace {

bool IsPostFailure(int code, const void* data) {
    return code == kTransferFailure && data != nullptr && std::strcmp(static_cast<const char*>(data), kFailurePost) == 0;
}

}  // namespace

UpdateCheck::UpdateCheck(std::shared_ptr<HttpClient> client, UpdaterFolders folders)
    : client_(std::move(client)), folders_(std::move(folders)) {}

bool UpdateCheck::Start() {
    if (underWay_.exchange(true)) return false;
    std::vector<std::string> urls = BuildUrlList(WideToAnsi(folders_.program) + "config/config.xml");
    {
        std::lock_guard lock(mutex_);
        candidateUrls_ = std::move(urls);
    }
    if (!PostNextCandidate()) client_->HandleEvent(kTransferFailure, kFailurePost);
    return true;
}

bool UpdateCheck::Consume(int code, const void* data) {
    if (IsPostFailure(code, data) && underWay_ && PostNextCandidate()) return true;
    if (code == kCheckResponse || IsPostFailure(code, data)) End();
    return false;
}

// Takes URLs out of the list and posts a request built afresh to each until one post starts;
// false once none is left. A post that cannot start (no thread for it) reports nothing.
bool UpdateCheck::PostNextCandidate() {
    for (;;) {
        std::string url;
        {
            std::lock_guard lock(mutex_);
            if (candidateUrls_.empty()) return false;
            url = candidateUrls_.front();
            candidateUrls_.erase(candidateUrls_.begin());
        }
        std::string request;
        UpdateProtocol(folders_.installed).BuildCheckRequest(request);
        if (client_->StartPost(url, request)) return true;
    }
}

void UpdateCheck::End() {
    std::lock_guard lock(mutex_);
    candidateUrls_.clear();
    underWay_ = false;
}

}  // namespace vesker
