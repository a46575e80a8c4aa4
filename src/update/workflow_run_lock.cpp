/*
 * Keeps a run lock in step with the workflow's stage. Each assignment to the stage field passes
 * the stage it replaced to FollowStage, which takes the lock when the workflow begins acting on an
 * offer and releases it whenever it does not. A run that finds another holder ends instead of
 * acting.
 */
#include "platform/trace.h"
#include "update/update_workflow.h"

namespace vesker {

UpdateWorkflow::StageField& UpdateWorkflow::StageField::operator=(WorkflowStage stage) {
    const WorkflowStage before = value_;
    value_ = stage;
    owner_.FollowStage(before);
    return *this;
}

void UpdateWorkflow::FollowStage(WorkflowStage before) {
    const bool wasActing = before == WorkflowStage::Downloading || before == WorkflowStage::Downloaded ||
                           before == WorkflowStage::Unpacking || before == WorkflowStage::Installing;
    // Take is tried only on the step into acting, so moving between Downloading, Downloaded,
    // Unpacking and Installing never takes it again.
    if (!IsActingOnOffer()) {
        runLock_.Release();
    } else if (!wasActing && !runLock_.Take()) {
        // A folder this user cannot write, or another run that took the lock a moment ago.
        platform::Trace("#Dudu#run lock not taken: " + runLock_.Path() + "; this run acts on its offer without it");
    }
}

bool UpdateWorkflow::LeavesTheOfferToAnotherRun(bool personAsked) {
    const int holder = runLock_.OtherHolder();
    // Zero means no other run holds the lock, so this run keeps the offer.
    if (holder == 0) return false;
    if (personAsked && platform::AskToComeForward(holder)) {
        platform::Trace("#Dudu#another run is acting on an offer; its window is brought forward and this one ends");
    } else {
        platform::Trace("#Dudu#another run is acting on an offer; this one ends");
    }
    view_.End();
    return true;
}

void UpdateWorkflow::BringForward() {
    if (shutDown_) return;
    platform::Trace(std::string("#Dudu#another start brings this window forward while ") + StageName(stage_));
    view_.ShowWindow();
}

}  // namespace vesker
