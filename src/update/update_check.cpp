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

// Takes the next URL out of the list and posts a request built afresh to it.
bool UpdateCheck::PostNextCandidate() {
    std::string url;
    {
        std::lock_guard lock(mutex_);
        if (candidateUrls_.empty()) return false;
        url = candidateUrls_.front();
        candidateUrls_.erase(candidateUrls_.begin());
    }
    std::string request;
    UpdateProtocol(folders_.installed).BuildCheckRequest(request);
    return client_->StartPost(url, request);
}

void UpdateCheck::End() {
    std::lock_guard lock(mutex_);
    candidateUrls_.clear();
    underWay_ = false;
}

}  // namespace vesker
