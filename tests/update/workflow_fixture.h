#pragma once

#include <memory>
#include <string>

#include "update/recording_view.h"
#include "update/update_workflow.h"
#include "update/updater_folder_fixture.h"

namespace vesker::test {

// The workflow of a staged updater folder over the real HTTP transport, showing into a
// recording view.
class WorkflowFixture : public UpdaterFolderFixture {
protected:
    ~WorkflowFixture() override { Stop(); }

    // Makes the workflow (a fresh view with it) and starts it; foreground as with an argument.
    UpdateWorkflow& Start(bool foreground = false, const std::string& programFolder = "");
    // Ends the workflow; its transfers stop and its events are dropped.
    void Stop();
    // Hands an event to the workflow as the main loop does.
    void Deliver(const UpdateEvent& event) { workflow->OnUpdateMessage(event); }

    std::unique_ptr<RecordingView> view = std::make_unique<RecordingView>();
    std::unique_ptr<UpdateWorkflow> workflow;
};

}  // namespace vesker::test
