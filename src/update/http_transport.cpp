#include "update/http_transport.h"

#include <mutex>

#include "platform/trace.h"

namespace vesker {

// Where the client's status reports go: past the check's fail-over, as events, into the sink.
struct HttpTransport::Reports {
    std::shared_ptr<UpdateCheck> check;
    std::mutex mutex;  // guards sink
    UpdateEventSink sink;

    void Receive(int code, const void* data) {
        if (check->Consume(code, data)) return;
        std::optional<UpdateEvent> event = EventFromStatus(code, data);
        if (!event) return;
        UpdateEventSink target;
        {
            std::lock_guard lock(mutex);
            target = sink;
        }
        if (target) target(std::move(*event));
    }
};

HttpTransport::HttpTransport(const UpdaterFolders& folders)
    : client_(HttpClient::Create(folders.program)),
      check_(std::make_shared<UpdateCheck>(client_, folders)),
      reports_(std::make_shared<Reports>()) {
    client_->Init(folders.program);
    reports_->check = check_;
    client_->SetStatusCallback([reports = reports_](int code, const void* data) { reports->Receive(code, data); });
}

HttpTransport::~HttpTransport() { ShutDown(); }

void HttpTransport::SetEventSink(UpdateEventSink sink) {
    std::lock_guard lock(reports_->mutex);
    reports_->sink = std::move(sink);
}

void HttpTransport::StartCheck() {
    if (!check_->Start()) platform::Trace("#Dudu#check already under way");
}

bool HttpTransport::StartDownload(const std::string& url, const std::string& targetPath) {
    return client_->Download(url, targetPath);
}

void HttpTransport::ShutDown() {
    SetEventSink(nullptr);
    client_->Shutdown();
}

}  // namespace vesker
