/*
 * Builds, starts and tears down the workflow a test drives. It runs either over the real HTTP
 * transport and temporary-copy relauncher, or over recording doubles that take their answers from
 * the fixture's fields. Each start first ends the previous workflow and makes a fresh view. The
 * view and the workflow are linked both ways before Start, so the first page can already call back
 * into the workflow.
 */
#include "update/workflow_fixture.h"

#include "update/http_transport.h"
#include "update/temp_copy_relauncher.h"
#include "util/text_codec.h"

namespace vesker::test {

UpdateWorkflow& WorkflowFixture::Start(bool foreground, const std::string& programFolder) {
    // Stop runs first so that the old workflow is gone before the view it holds a reference to is
    // replaced.
    Stop();
    view = std::make_unique<RecordingView>();
    const UpdaterFolders folders = UpdaterFolders::For(AnsiToWide(programFolder.empty() ? UpdaterFolder() : programFolder));
    const UpdaterSettings settings = LoadUpdaterSettings(folders.program, policyPath);
    workflow = std::make_unique<UpdateWorkflow>(*view, std::make_unique<HttpTransport>(folders, settings),
                                                std::make_unique<TempCopyRelauncher>(folders), folders, settings);
    view->workflow = workflow.get();
    workflow->Start(foreground);
    return *workflow;
}

UpdateWorkflow& WorkflowFixture::StartWithDoubles(bool foreground, const std::string& programFolder) {
    Stop();
    view = std::make_unique<RecordingView>();
    const UpdaterFolders folders = UpdaterFolders::For(AnsiToWide(programFolder.empty() ? UpdaterFolder() : programFolder));
    auto recordingTransport = std::make_unique<RecordingTransport>();
    auto recordingRelauncher = std::make_unique<RecordingRelauncher>();
    // The raw pointers are taken before ownership moves into the workflow. They stay valid only
    // while that workflow lives, which is why Stop clears them.
    transport = recordingTransport.get();
    relauncher = recordingRelauncher.get();
    // The answers are copied once, here, so changing the fixture's fields after the start has no
    // effect. The doubles' own fields can still be changed directly.
    transport->downloadStarts = downloadStarts;
    relauncher->copyMade = copyMade;
    relauncher->copyStarts = copyStarts;
    workflow = std::make_unique<UpdateWorkflow>(*view, std::move(recordingTransport), std::move(recordingRelauncher), folders,
                                                LoadUpdaterSettings(folders.program, policyPath));
    view->workflow = workflow.get();
    workflow->Start(foreground);
    return *workflow;
}

void WorkflowFixture::WritePolicy(const std::string& text) {
    policyPath = UpdaterFolder() + "policy.xml";
    WriteTextFile(policyPath, text);
}

void WorkflowFixture::Stop() {
    // The view's back pointer is cleared before the workflow is destroyed, so nothing the view
    // does later can reach a destroyed workflow.
    if (view) view->workflow = nullptr;
    workflow.reset();
    transport = nullptr;
    relauncher = nullptr;
    // The predicate never holds, so the loop runs for its whole timeout and events already queued
    // are handled and dropped before anything else starts.
    RunLoopUntil([] { return false; }, 20);
}

}  // namespace vesker::test
