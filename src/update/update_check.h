#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/post_transfer.h"
#include "update/update_events.h"
#include "update/updater_settings.h"

namespace vesker {

// The update check: a `clientinfo` request built afresh from the installed folder's local
// profile is posted to the check URLs in turn (BuildUrlList) until one answers. The check walks
// its URL list in its own post completions: a failed post moves on to the next URL unseen, and
// the check reports one outcome, CheckResponse (the answer in the locale's character set) or
// Failure "post" once no URL is left, to its report function. Posts hold the check alive.
class UpdateCheck : public std::enable_shared_from_this<UpdateCheck> {
public:
    // `report` is called from the answering post's worker thread, or from Start's caller when
    // no post could be started at all (no thread for any of them).
    static std::shared_ptr<UpdateCheck> Create(const UpdaterSettings& settings, std::wstring installedFolder,
                                               UpdateEventSink report);
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Posts to the first URL and returns at once. A check asked for while one is under way is
    // not started again (false). The posts of a check a person asked for carry the header
    // X-Vesker-Interactive: 1; the administrator's channel stands in the request in place of the
    // branch, and the target version prefix goes along as X-Vesker-Target-Prefix.
    bool Start(bool personAsked);

private:
    UpdateCheck(const UpdaterSettings& settings, std::wstring installedFolder, UpdateEventSink report);

    // Posts a request built afresh to the next URLs until one post starts; when none is left,
    // the check ends with Failure "post".
    void PostNext();
    void OnPosted(PostOutcome outcome);
    void Finish(UpdateEvent outcome);

    const std::string url_;
    const std::string defaultUrl_;
    const TransferSettings transfer_;
    const std::string channel_;       // the policy's; empty: the profile's branch
    const std::string targetPrefix_;  // the policy's; empty: none
    const std::wstring installedFolder_;
    const UpdateEventSink report_;
    std::atomic<bool> underWay_{false};
    std::atomic<bool> personAsked_{false};
    std::mutex mutex_;  // guards candidateUrls_
    std::vector<std::string> candidateUrls_;
};

}  // namespace vesker
