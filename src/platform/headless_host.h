#pragma once

#include <string>

#include "platform/main_loop.h"
#include "platform/page_host.h"
#include "platform/window_host.h"

namespace vesker::platform {

// Window and page in one, for runs without a display. A navigation records its route and
// reports the route's name as the title, as the page bundle does; scripts, those sent before
// the first navigation included, are accepted and run nowhere; the window calls do nothing.
class HeadlessHost : public WindowHost, public PageHost {
public:
    // Nothing of a window exists to report on.
    void SetEventSink(WindowEvents*) override {}
    void SetTitle(const std::string&) override {}
    void Show() override {}
    void Hide() override {}
    void Minimise() override {}
    void Close() override {}

    void SetEventSink(PageEvents* sink) override { pageEvents_ = sink; }
    void Navigate(const std::string& uri) override;
    bool RunScript(const std::string& script) override;

    // The route of the last navigation ("newver" for "…home.html#/newver"); empty before.
    const std::string& CurrentRoute() const { return route_; }

private:
    PageEvents* pageEvents_ = nullptr;
    std::string route_;
    // Titles are reported later from the main loop; they are dropped once the host is gone.
    OwnedTaskPoster tasks_;
};

// The route named by a page URI's fragment: the text after "#/", or after "#" when there
// is no slash; empty without a fragment.
std::string RouteOfUri(const std::string& uri);

}  // namespace vesker::platform
