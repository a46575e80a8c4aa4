#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/recording_host.h"
#include "app/updater_dialog.h"
#include "update/updater_folder_fixture.h"

namespace vesker::test {

// The updater dialog of a staged updater folder, over a recording window and page host.
class DialogFixture : public UpdaterFolderFixture {
protected:
    ~DialogFixture() override;

    // Creates the dialog (a fresh recording host with it) and runs its start-up; any
    // argument means foreground mode. The dialog runs from the updater's folder unless
    // `programFolder` names another.
    UpdaterDialog& Start(const std::vector<std::string>& arguments = {}, const std::string& programFolder = "");
    // Hands an event to the dialog's workflow as the main loop does.
    void Deliver(const UpdateEvent& event) { dialog->Workflow()->OnUpdateMessage(event); }
    // The window and page the dialog is given: the recording host unless a test brings others.
    virtual platform::DesktopHosts Hosts() { return {host, host}; }

    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::unique_ptr<UpdaterDialog> dialog;
};

}  // namespace vesker::test
