#pragma once

#include <memory>
#include <string>

#include "update/recording_view.h"
#include "update/update_workflow.h"
#include "update/updater_folder_fixture.h"
#include "update/workflow_doubles.h"

namespace vesker::test {

// The workflow of a staged updater folder showing into a recording view: over the real HTTP
// transport and relaunch, or over recording doubles of both.
class WorkflowFixture : public UpdaterFolderFixture {
protected:
    ~WorkflowFixture() override { Stop(); }

    // Makes the workflow (a fresh view with it) and starts it; foreground as with an argument.
    UpdateWorkflow& Start(bool foreground = false, const std::string& programFolder = "");
    // The same over a recording transport and relauncher (`transport`, `relauncher`); their
    // answers are those the fields below hold at the start.
    UpdateWorkflow& StartWithDoubles(bool foreground = false, const std::string& programFolder = "");
    // Ends the workflow; its transfers stop and its events are dropped.
    void Stop();
    // Writes the administrator's policy file the next start reads.
    void WritePolicy(const std::string& text);
    // Hands an event to the workflow as the main loop does.
    void Deliver(const UpdateEvent& event) { workflow->OnUpdateMessage(event); }

    std::unique_ptr<RecordingView> view = std::make_unique<RecordingView>();
    std::unique_ptr<UpdateWorkflow> workflow;
    // The doubles of the workflow StartWithDoubles made; owned by it, null otherwise.
    RecordingTransport* transport = nullptr;
    RecordingRelauncher* relauncher = nullptr;
    // Answers the doubles of the next StartWithDoubles give.
    bool downloadStarts = true;
    bool copyMade = true;
    bool copyStarts = true;
    // The administrator's policy file of the next start; empty: none (the machine's is never read).
    std::string policyPath;
};

}  // namespace vesker::test
