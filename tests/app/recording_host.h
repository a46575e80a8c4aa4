#pragma once

#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/page_host.h"
#include "platform/window_host.h"

namespace vesker::test {

// Window and page that only record what the dialog asks of them; the test plays the page's
// part by calling the dialog's page events itself.
class RecordingHost : public platform::WindowHost, public platform::PageHost {
public:
    void SetEventSink(platform::WindowEvents*) override {}
    void SetTitle(const std::string& text) override { title = text; }
    void Show() override { windowCalls.push_back("show"); }
    void Hide() override { windowCalls.push_back("hide"); }
    void Minimise() override { windowCalls.push_back("minimise"); }
    void Close() override { windowCalls.push_back("close"); }

    void SetEventSink(platform::PageEvents*) override {}
    void Navigate(const std::string& uri) override {
        uris.push_back(uri);
        routes.push_back(platform::RouteOfUri(uri));
    }
    bool RunScript(const std::string& script) override {
        scripts.push_back(script);
        return true;
    }

    std::string LastRoute() const { return routes.empty() ? std::string() : routes.back(); }

    std::vector<std::string> uris;
    std::vector<std::string> routes;
    std::vector<std::string> scripts;
    std::vector<std::string> windowCalls;
    std::string title;
};

}  // namespace vesker::test
