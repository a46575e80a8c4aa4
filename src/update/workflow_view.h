#pragma once

#include <string>
#include <string_view>

#include "update/info_reason.h"
#include "update/offer.h"
#include "update/update_mode.h"

namespace vesker {

// What the workflow shows: the window with its pages. Called on the main loop only.
class WorkflowView {
public:
    virtual ~WorkflowView() = default;
    // Loads the page bundle's route (page_names.h); the page reports the route as its title.
    virtual void ShowPage(std::string_view route) = 0;
    // The offer page's package type ("exe" or "rar") and the stand-alone setup's marker.
    virtual void SetPackageType(std::string_view type, std::string_view marker) = 0;
    // The progress bar of a stage (stage_word::…), 0 to 100.
    virtual void ReportPhaseProgress(std::string_view stage, int percent) = 0;
    // The info page's text: why the update failed, or that there is nothing new (PageWord).
    virtual void ShowInfoReason(const InfoReason& reason) = 0;
    // The settings page: the update mode in force.
    virtual void ShowUpdateMode(UpdateMode mode) = 0;
    // The details page: the offer's version, size and description.
    virtual void ShowOfferDetails(const Offer& offer) = 0;
    // Opens a web address in the user's browser.
    virtual void OpenInBrowser(const std::string& url) = 0;
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    // Ends the updater.
    virtual void End() = 0;
};

}  // namespace vesker
