#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/main_loop.h"
#include "update/update_workflow.h"
#include "update/workflow_view.h"

namespace vesker::test {

// A view that records what the workflow shows. With `reportTitles` it plays the page too:
// each page shown reports its route as its title from the main loop, as a real page does.
class RecordingView : public WorkflowView {
public:
    void ShowPage(std::string_view route) override {
        routes.emplace_back(route);
        if (!reportTitles) return;
        poster_.Post([this, title = std::string(route)] {
            if (workflow != nullptr) workflow->OnPageShown(title);
        });
    }
    void SetPackageType(std::string_view type, std::string_view marker) override {
        calls.push_back("type " + std::string(type) + " '" + std::string(marker) + "'");
    }
    void ReportPhaseProgress(std::string_view stage, int percent) override {
        calls.push_back(std::string(stage) + " " + std::to_string(percent));
    }
    void ShowFailureReason(std::string_view reason) override { calls.push_back("reason " + std::string(reason)); }
    void ShowUpdateMode(UpdateMode mode) override { calls.push_back(std::string("mode ") + FormatUpdateMode(mode)); }
    void ShowOfferDetails(const Offer& offer) override {
        calls.push_back("details " + offer.version + " " + offer.size + " " + offer.description);
    }
    void OpenInBrowser(const std::string& url) override { calls.push_back("browse " + url); }
    void ShowWindow() override { windowCalls.push_back("show"); }
    void HideWindow() override { windowCalls.push_back("hide"); }
    void End() override { ended = true; }

    std::string LastRoute() const { return routes.empty() ? std::string() : routes.back(); }
    std::string LastCall() const { return calls.empty() ? std::string() : calls.back(); }
    bool Called(const std::string& call) const {
        for (const std::string& made : calls)
            if (made == call) return true;
        return false;
    }
    bool Showed(const std::string& route) const {
        for (const std::string& shown : routes)
            if (shown == route) return true;
        return false;
    }

    UpdateWorkflow* workflow = nullptr;
    bool reportTitles = false;
    std::vector<std::string> routes;
    std::vector<std::string> calls;
    std::vector<std::string> windowCalls;
    bool ended = false;

private:
    platform::OwnedTaskPoster poster_;
};

}  // namespace vesker::test
