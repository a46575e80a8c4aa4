#include "update/outcome_sender.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "net/post_transfer.h"
#include "platform/trace.h"
#include "util/thread_start.h"

namespace vesker {

namespace {

// Keeping a report is a small local write; a disk that takes longer does not hold the end up.
constexpr std::chrono::seconds kLongestKeepWait{3};

}  // namespace

// Shared with the workers, which may outlive the sender.
struct OutcomeSender::Shared {
    Shared(std::string url, std::string queueFile, TransferSettings settings)
        : reportUrl(std::move(url)), queue(std::move(queueFile)), transfer(std::move(settings)) {}

    PostOutcome Post(const std::string& document) const {
        PostOutcome outcome = PostText(reportUrl, document, {{"Content-Type", "application/json"}}, transfer);
        if (!outcome.answer) platform::Trace("#Dudu#outcome report not sent: kept for a later start");
        return outcome;
    }
    void Kept() {
        std::lock_guard lock(mutex);
        --unkept;
        keptAll.notify_all();
    }

    const std::string reportUrl;
    const OutcomeQueue queue;
    const TransferSettings transfer;
    std::mutex mutex;
    std::condition_variable keptAll;
    int unkept = 0;  // reports handed over and not yet in the queue
};

OutcomeSender::OutcomeSender(std::string reportUrl, std::string queueFile, TransferSettings transfer)
    : shared_(std::make_shared<Shared>(std::move(reportUrl), std::move(queueFile), std::move(transfer))) {}

OutcomeSender::~OutcomeSender() {
    std::unique_lock lock(shared_->mutex);
    shared_->keptAll.wait_for(lock, kLongestKeepWait, [&] { return shared_->unkept == 0; });
}

bool OutcomeSender::Enabled() const { return !shared_->reportUrl.empty(); }

void OutcomeSender::Send(std::string document) {
    if (!Enabled()) return;
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->unkept;
    }
    const bool started = StartThread([shared = shared_, document] {
        const bool kept = shared->queue.Add(document);
        shared->Kept();
        if (shared->Post(document).answer && kept) shared->queue.Remove({document});
    });
    if (!started) {
        // No worker: the report is kept for a later start, here, once.
        shared_->queue.Add(document);
        shared_->Kept();
    }
}

void OutcomeSender::SendKept() {
    if (!Enabled()) return;
    StartThread([shared = shared_] {
        std::vector<std::string> sent;
        for (const std::string& document : shared->queue.Reports()) {
            const PostOutcome outcome = shared->Post(document);
            if (outcome.answer) {
                sent.push_back(document);
                continue;
            }
            // A service that does not answer takes none now; one that refused this report may take the next.
            if (outcome.failure != PostFailure::BadStatus) break;
        }
        if (!sent.empty()) shared->queue.Remove(sent);
    });
}

}  // namespace vesker
