#include "app/updater_dialog.h"
#include "update/update_mode.h"

namespace vesker {

void UpdaterDialog::OnPageClick(const std::string& elementId) {
    if (elementId.empty() || !workflow_) return;
    if (elementId == "btn_setting_next" || elementId == "progress_btn_finish") {
        CancelDialog();
    } else if (elementId == "btn_info_close") {
        // As the window's own close button: a foreground run ends, a background one hides.
        OnCloseButton();
    } else if (elementId == "newver_btn_update") {
        workflow_->OnUpdateChosen();
    } else if (elementId == "newver_link_detail") {
        workflow_->OnDetailsChosen();
    } else if (elementId == "newver_link_ignore") {
        workflow_->OnIgnoreChosen();
    } else if (elementId == "radio_auto") {
        workflow_->OnUpdateModeChosen(UpdateMode::Automatic);
    } else if (elementId == "radio_autodownload") {
        workflow_->OnUpdateModeChosen(UpdateMode::DownloadThenAsk);
    } else if (elementId == "radio_notifyme") {
        workflow_->OnUpdateModeChosen(UpdateMode::Notify);
    } else if (elementId == "radio_manual") {
        workflow_->OnUpdateModeChosen(UpdateMode::Manual);
    }
}

// Each page reports its route as its title.
void UpdaterDialog::OnTitleChange(const std::string& title) {
    if (workflow_) workflow_->OnPageShown(title);
}

}  // namespace vesker
