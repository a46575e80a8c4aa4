/*
 * Bridges the workflow's transport interface to the check and download transfers. Every worker
 * callback goes through the shared Reports object, which copies the current sink under its lock
 * and calls it outside the lock, so the sink can be swapped or cleared while workers report.
 * ShutDown clears the sink and raises the shared stop flag given to downloads.
 */
#include "update/http_transport.h"

#include <mutex>

#include "platform/trace.h"
#include "update/page_names.h"
#include "util/folders.h"

namespace vesker {

namespace {

UpdateEvent EventOf(DownloadEnd end) {
    switch (end) {
    case DownloadEnd::Done: return DownloadDone{};
    case DownloadEnd::NoDisk: return Failure{FailureReason::NoDisk};
    case DownloadEnd::Failed:
    case DownloadEnd::Refused:
    case DownloadEnd::Untrusted: break;
    }
    // Failed, Refused and Untrusted all read as a download failure; only Done and NoDisk are told
    // apart.
    return Failure{FailureReason::Download};
}

}  // namespace

// Where the transfers' outcomes go: into the sink set last, if any.
struct HttpTransport::Reports {
    std::mutex mutex;  // guards sink
    UpdateEventSink sink;

    void Deliver(UpdateEvent event) {
        UpdateEventSink target;
        {
            std::lock_guard lock(mutex);
            target = sink;
        }
        // Calling outside the lock means a sink that itself calls SetEventSink cannot block on the
        // non-recursive mutex.
        if (target) target(std::move(event));
    }
};

HttpTransport::HttpTransport(const UpdaterFolders& folders, const UpdaterSettings& settings, TransferSeams seams)
    : reports_(std::make_shared<Reports>()),
      check_(UpdateCheck::Create(settings, folders.installed,
                                 [reports = reports_](UpdateEvent event) { reports->Deliver(std::move(event)); })),
      transfer_(settings.transfer),
      seams_(std::move(seams)) {
    if (transfer_.dumpTransfer) MakeFolder("./log");
}

// Destruction shuts down too, so workers that outlive the transport deliver to no sink.
HttpTransport::~HttpTransport() { ShutDown(); }

void HttpTransport::SetEventSink(UpdateEventSink sink) {
    std::lock_guard lock(reports_->mutex);
    reports_->sink = std::move(sink);
}

void HttpTransport::StartCheck(bool personAsked) {
    if (!check_->Start(personAsked)) platform::Trace("#Dudu#check already under way");
}

bool HttpTransport::StartDownload(const std::string& url, const std::string& targetPath) {
    DownloadReports reports{
        [reports = reports_](int percent) { reports->Deliver(DownloadProgress{percent}); },
        [reports = reports_](DownloadEnd end) { reports->Deliver(EventOf(end)); },
    };
    return vesker::StartDownload({url, targetPath}, transfer_, seams_, std::move(reports), stopping_);
}

void HttpTransport::ShutDown() {
    SetEventSink(nullptr);
    *stopping_ = true;
}

}  // namespace vesker
