#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/copy_folder_watch.h"
#include "platform/desktop_hosts.h"
#include "platform/page_host.h"
#include "platform/run_lock.h"
#include "platform/window_host.h"
#include "update/update_workflow.h"
#include "update/workflow_view.h"
#include "util/program_folder.h"
#include "web/page_bridge.h"

namespace vesker {

// Show commands of ShowAndRaise.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

// The updater's window: owns the window and page hosts for the whole run, turns the page's
// clicks and titles into calls of the update workflow, and shows what the workflow decides.
class UpdaterDialog : public platform::PageEvents, public platform::WindowEvents, public WorkflowView {
public:
    explicit UpdaterDialog(platform::DesktopHosts hosts, std::wstring programFolder = GetProgramFolder());
    ~UpdaterDialog() override;
    UpdaterDialog(const UpdaterDialog&) = delete;
    UpdaterDialog& operator=(const UpdaterDialog&) = delete;

    // Wires everything together; `commandLine` holds the program name and its arguments.
    // Any argument means foreground mode; in the background the suite's socket is served.
    // When another run acts on an offer, the dialog ends at once. Always true.
    bool OnInitDialog(const std::vector<std::string>& commandLine);
    // Called once the dialog is over (cancelled or closed): the owner ends its main loop.
    void SetEndRoutine(std::function<void()> routine) { endRoutine_ = std::move(routine); }
    bool HasEnded() const { return ended_; }

    void ShowAndRaise(int showCommand);
    // Ends the dialog and with it the process.
    void CancelDialog();

    // Window events.
    void OnCloseButton() override;
    void OnMinimiseButton() override;
    void OnWindowClose() override;

    // Page events (page_events.cpp).
    void OnPageClick(const std::string& elementId) override;
    void OnTitleChange(const std::string& title) override;
    void OnDocumentComplete() override {}
    void OnBeforeNavigate() override {}

    // What the workflow shows.
    void ShowPage(std::string_view route) override;
    void SetPackageType(std::string_view type, std::string_view marker) override;
    void ReportPhaseProgress(std::string_view stage, int percent) override;
    void ShowInfoReason(const InfoReason& reason) override;
    void ShowUpdateMode(UpdateMode mode) override;
    void ShowOfferDetails(const Offer& offer) override;
    void OpenInBrowser(const std::string& url) override;
    void ShowWindow() override { ShowAndRaise(SW_SHOW); }
    void HideWindow() override { ShowAndRaise(SW_HIDE); }
    void End() override { CancelDialog(); }

    // Null before OnInitDialog.
    UpdateWorkflow* Workflow() { return workflow_.get(); }
    bool LaunchedWithArgument() const { return workflow_ && workflow_->LaunchedWithArgument(); }

private:
    platform::DesktopHosts hosts_;
    std::wstring programFolder_;
    PageBridge pages_;
    std::unique_ptr<UpdateWorkflow> workflow_;
    // Another start's request to bring this run's window forward; after workflow_, gone before it.
    std::unique_ptr<platform::ComeForwardWatch> comeForwardWatch_;
    CopyFolderWatch copyFolderWatch_;
    std::function<void()> endRoutine_;
    bool ended_ = false;
};

}  // namespace vesker
