#include "update/update_events.h"

#include "app/updater_dialog.h"
#include "platform/main_loop.h"

namespace vesker {

void PostUpdateEvent(UpdateEventData event) {
    UpdaterDialog* dialog = CurrentDialog();
    if (dialog == nullptr) return;
    // The serial tells the dialog that was current from one made later at the same address.
    platform::PostToMainLoop([serial = dialog->Serial(), event = std::move(event)] {
        UpdaterDialog* current = CurrentDialog();
        if (current != nullptr && current->Serial() == serial) current->ReceiveUpdate(event);
    });
}

void ReportStatus(int code, const void* data) {
    UpdateEventData event;
    event.code = code;
    switch (static_cast<UpdateEvent>(code)) {
    case UpdateEvent::DownloadProgress:
        event.hasPercent = data != nullptr;
        if (event.hasPercent) event.percent = *static_cast<const int*>(data);
        break;
    case UpdateEvent::CheckResponse:
    case UpdateEvent::CheckRequested:
    case UpdateEvent::Failure:
        event.hasText = true;
        if (data != nullptr) event.text = static_cast<const char*>(data);
        break;
    case UpdateEvent::DownloadDone:
        event.hasPercent = true;
        event.percent = 100;
        break;
    default:
        return;
    }
    PostUpdateEvent(std::move(event));
}

void UpdaterDialog::ReceiveUpdate(const UpdateEventData& event) {
    if (event.hasText) messageText = event.text;
    if (event.hasPercent) progressPercent = event.percent;
    OnUpdateMessage(event.code);
}

int UpdaterDialog::OnUpdateMessage(int code) {
    switch (static_cast<UpdateEvent>(code)) {
    case UpdateEvent::DownloadProgress:
        ReportPhaseProgress("download", progressPercent);
        break;
    case UpdateEvent::CheckResponse:
        OnCheckResponse();
        break;
    case UpdateEvent::DownloadDone:
        HandleDownloadDone();
        break;
    case UpdateEvent::UnpackDone:
        ReportPhaseProgress("unpress", progressPercent);
        StopTimer();
        StartInstall();
        break;
    case UpdateEvent::InstallDone:
        ReportPhaseProgress("install", progressPercent);
        StopTimer();
        if (AutoSet() == "0" || AutoSet() == "1") CancelDialog();
        break;
    case UpdateEvent::CheckRequested:
        if (messageText == "M") NavigateToPage(L"home.html#/loading");
        break;
    case UpdateEvent::Failure:
        if (messageText != kFailurePost) downloadUnderWay_ = false;
        NavigateToPage(L"home.html#/info");
        break;
    default:
        break;
    }
    return 1;
}

}  // namespace vesker
