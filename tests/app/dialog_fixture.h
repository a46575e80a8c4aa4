#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/recording_host.h"
#include "app/updater_dialog.h"
#include "support/scoped_current_folder.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace vesker::test {

// A suite folder in a scratch folder with the updater's folder "VeskerUpdate/" in it (also
// the current folder), no registry entries, private temporary and runtime folders of its own,
// and a dialog over a recording host.
class DialogFixture : public ::testing::Test {
protected:
    DialogFixture();
    ~DialogFixture() override;

    // config/config.xml with these elements inside `rootconfig`.
    void WriteConfig(const std::string& elements);
    // config/local.xml with these elements inside `rootconfig`.
    void WriteLocalProfile(const std::string& elements);
    // Makes the suite's uninstall entry exist.
    void RegisterSuite();

    // Creates the dialog and runs its start-up; any argument means foreground mode.
    UpdaterDialog& Start(const std::vector<std::string>& arguments = {});
    // Delivers an event with text, as the main loop does after ReportStatus.
    void Deliver(UpdateEvent event, const std::string& text);
    // Runs the main loop until `done` holds; false after `timeoutMs`.
    bool RunLoopUntil(const std::function<bool()>& done, unsigned timeoutMs = 10000);

    // A key of the local profile as saved on disk ("" when missing).
    std::string SavedProfileValue(const std::string& key) const;
    std::string UpdaterPath(const std::string& relative) const;
    std::string TempFolder() const;
    // The window and page the dialog is given: the recording host unless a test brings others.
    virtual platform::DesktopHosts Hosts() { return {host, host}; }

    ScratchFolder suite;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::unique_ptr<UpdaterDialog> dialog;

private:
    std::string updaterFolder_;
    ScopedCurrentFolder currentFolder_;
    ScopedEnv registry_;
    ScopedEnv tempFolder_;
    ScopedEnv runtimeFolder_;
};

// A check answer offering one package; `attributes` are those of its UpdateFile element.
std::string OfferResponse(const std::string& attributes, const std::string& description = "New");

}  // namespace vesker::test
