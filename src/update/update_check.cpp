/*
 * Runs one check at a time as a chain of posts. Start fills the URL queue under the mutex, and
 * PostNext takes URLs from its front until a post starts. Each post's completion either finishes
 * with the answer or calls PostNext again. Finish empties the queue and clears the under-way flag
 * before it reports, so a report handler may start the next check.
 */
#include "update/update_check.h"

#include "update/check_urls.h"
#include "update/page_names.h"
#include "update/update_protocol.h"
#include "util/text_codec.h"

namespace vesker {

std::shared_ptr<UpdateCheck> UpdateCheck::Create(const UpdaterSettings& settings, std::wstring installedFolder,
                                                 UpdateEventSink report) {
    // Made through a shared_ptr, with the constructor kept private, because PostNext captures
    // shared_from_this, which needs an owning shared_ptr.
    return std::shared_ptr<UpdateCheck>(new UpdateCheck(settings, std::move(installedFolder), std::move(report)));
}

UpdateCheck::UpdateCheck(const UpdaterSettings& settings, std::wstring installedFolder, UpdateEventSink report)
    : url_(settings.url),
      defaultUrl_(settings.defaultUrl),
      transfer_(settings.transfer),
      channel_(settings.policy.channel),
      targetPrefix_(settings.policy.targetVersionPrefix),
      installedFolder_(std::move(installedFolder)),
      report_(std::move(report)) {}

bool UpdateCheck::Start(bool personAsked) {
    // exchange sets the flag and returns its old value, so only the first of two concurrent Starts
    // goes on.
    if (underWay_.exchange(true)) return false;
    personAsked_ = personAsked;
    std::vector<std::string> urls = BuildUrlList(url_, defaultUrl_);
    {
        std::lock_guard lock(mutex_);
        candidateUrls_ = std::move(urls);
    }
    PostNext();
    return true;
}

void UpdateCheck::PostNext() {
    for (;;) {
        std::string url;
        {
            std::lock_guard lock(mutex_);
            if (candidateUrls_.empty()) break;
            url = candidateUrls_.front();
            candidateUrls_.erase(candidateUrls_.begin());
        }
        std::string request;
        // The request is rebuilt for each URL, so every post carries the local profile as it reads
        // at that moment.
        UpdateProtocol(installedFolder_).BuildCheckRequest(request, channel_);
        // A post that cannot start (no thread for it) reports nothing: the next URL is tried.
        KeyValueList headers;
        if (personAsked_) headers.emplace_back("X-Vesker-Interactive", "1");
        if (!targetPrefix_.empty()) headers.emplace_back("X-Vesker-Target-Prefix", targetPrefix_);
        if (StartPost(url, request, std::move(headers), transfer_,
                      [self = shared_from_this()](PostOutcome outcome) { self->OnPosted(std::move(outcome)); }))
            return;
    }
    // Reached only when the queue runs dry without any post having started.
    Finish(Failure{FailureReason::Post});
}

void UpdateCheck::OnPosted(PostOutcome outcome) {
    // A post without an answer moves on to the next URL; once none is left, PostNext ends the
    // check with Failure post.
    if (outcome.answer) Finish(CheckResponse{Utf8ToAnsi(*outcome.answer)});
    else PostNext();
}

void UpdateCheck::Finish(UpdateEvent outcome) {
    {
        std::lock_guard lock(mutex_);
        candidateUrls_.clear();
    }
    underWay_ = false;
    if (report_) report_(std::move(outcome));
}

}  // namespace vesker
