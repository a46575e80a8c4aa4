#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/main_loop.h"
#include "update/update_workflow.h"
#include "update/workflow_view.h"

namespace vesker {

// How a test's failure message names what the info page shows.
inline void PrintTo(const std::optional<InfoReason>& reason, std::ostream* out) {
    *out << (reason ? PageWord(*reason) : "(none)");
}
inline void PrintTo(const InfoReason& reason, std::ostream* out) { *out << PageWord(reason); }

}  // namespace vesker

namespace vesker::test {

// A view that records what the workflow shows: the pages, the page parts and window calls,
// and pages and parts together in the order they were sent. With `reportTitles` it plays the
// page too: each page shown reports its route as its title from the main loop, as a real page does.
class RecordingView : public WorkflowView {
public:
    void ShowPage(std::string_view route) override {
        routes.emplace_back(route);
        order.push_back("page " + std::string(route));
        if (!reportTitles) return;
        poster_.Post([this, title = std::string(route)] {
            if (workflow != nullptr) workflow->OnPageShown(title);
        });
    }
    void SetPackageType(std::string_view type, std::string_view marker) override {
        Record("type " + std::string(type) + " '" + std::string(marker) + "'");
    }
    void ReportPhaseProgress(std::string_view stage, int percent) override {
        Record(std::string(stage) + " " + std::to_string(percent));
    }
    void ShowInfoReason(const InfoReason& reason) override { Record(std::string("reason ") + PageWord(reason)); }
    void ShowUpdateMode(UpdateMode mode) override { Record(std::string("mode ") + FormatUpdateMode(mode)); }
    void ShowOfferDetails(const Offer& offer) override {
        Record("details " + offer.version + " " + offer.size + " " + offer.description);
    }
    void OpenInBrowser(const std::string& url) override { Record("browse " + url); }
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
    std::vector<std::string> order;  // "page <route>" and the calls, as sent
    std::vector<std::string> windowCalls;
    bool ended = false;

private:
    void Record(std::string call) {
        order.push_back(call);
        calls.push_back(std::move(call));
    }

    platform::OwnedTaskPoster poster_;
};

}  // namespace vesker::test
