#include "update/workflow_fixture.h"

#include "update/http_transport.h"
#include "util/text_codec.h"

namespace vesker::test {

UpdateWorkflow& WorkflowFixture::Start(bool foreground, const std::string& programFolder) {
    Stop();
    view = std::make_unique<RecordingView>();
    const UpdaterFolders folders = UpdaterFolders::For(AnsiToWide(programFolder.empty() ? UpdaterFolder() : programFolder));
    const UpdaterSettings settings = LoadUpdaterSettings(folders.program);
    workflow = std::make_unique<UpdateWorkflow>(*view, std::make_unique<HttpTransport>(folders, settings), folders, settings);
    view->workflow = workflow.get();
    workflow->Start(foreground);
    return *workflow;
}

void WorkflowFixture::Stop() {
    if (view) view->workflow = nullptr;
    workflow.reset();
    RunLoopUntil([] { return false; }, 20);
}

}  // namespace vesker::test
