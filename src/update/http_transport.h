#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "net/download_transfer.h"
#include "update/update_check.h"
#include "update/updater_folders.h"
#include "update/updater_settings.h"
#include "update/workflow_transport.h"

namespace vesker {

// The workflow's transport over net's transfers: the check (UpdateCheck, with its fail-over
// between the check URLs) and the package download, whose typed end it turns into the
// workflow's events: DownloadDone, or Failure "nodisk" (no room) or "download" (anything else).
// Each transfer reports from its own worker thread into the sink given last.
class HttpTransport : public WorkflowTransport {
public:
    // The check's request is built from the installed folder's profile; the settings are the
    // ones the updater read at its start. With the LOG switch on, "./log" is made.
    HttpTransport(const UpdaterFolders& folders, const UpdaterSettings& settings,
                  TransferSeams seams = TransferSeams::System());
    ~HttpTransport() override;

    void SetEventSink(UpdateEventSink sink) override;
    void StartCheck(bool personAsked) override;
    bool StartDownload(const std::string& url, const std::string& targetPath) override;
    void ShutDown() override;

private:
    struct Reports;

    // Shared with the worker threads, which may outlive the transport.
    std::shared_ptr<Reports> reports_;
    std::shared_ptr<UpdateCheck> check_;
    const TransferSettings transfer_;
    const TransferSeams seams_;
    const std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vesker
