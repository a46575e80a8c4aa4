#pragma once

#include <string>

#include "update/update_events.h"

namespace vesker {

// What the workflow asks of the network. Outcomes come back as events, from the transfer's
// own thread, to the sink given last.
class WorkflowTransport {
public:
    virtual ~WorkflowTransport() = default;
    virtual void SetEventSink(UpdateEventSink sink) = 0;
    // Posts an update check; it ends with CheckResponse or Failure{FailureReason::Post}. A check
    // asked for while one is under way is not started again. `personAsked`: a person asked for
    // it (the foreground start, the suite's "M"), which the service may answer whatever its rollout.
    virtual void StartCheck(bool personAsked) = 0;
    // Starts loading `url` into `targetPath`: DownloadProgress events, then DownloadDone or a
    // Failure (FailureReason::Download or NoDisk). False when nothing could be started.
    virtual bool StartDownload(const std::string& url, const std::string& targetPath) = 0;
    // Ends what runs, quietly: no event follows. A partial package stays for the next run.
    virtual void ShutDown() = 0;
};

}  // namespace vesker
