#pragma once

#include <memory>
#include <string>

#include "net/http_client.h"
#include "update/update_check.h"
#include "update/workflow_transport.h"

namespace vesker {

// The workflow's transport over the one HTTP client: check posts with fail-over between the
// check URLs, and the package download.
class HttpTransport : public WorkflowTransport {
public:
    // Settings are read from the program folder, the check's profile from the installed one.
    explicit HttpTransport(const UpdaterFolders& folders);
    ~HttpTransport() override;

    void SetEventSink(UpdateEventSink sink) override;
    void StartCheck() override;
    bool StartDownload(const std::string& url, const std::string& targetPath) override;
    void ShutDown() override;

    // The client, for the statistics posts.
    const std::shared_ptr<HttpClient>& Client() const { return client_; }

private:
    struct Reports;

    std::shared_ptr<HttpClient> client_;
    std::shared_ptr<UpdateCheck> check_;
    // Shared with the client's worker threads, which may outlive the transport.
    std::shared_ptr<Reports> reports_;
};

}  // namespace vesker
