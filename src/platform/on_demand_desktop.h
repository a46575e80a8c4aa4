#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop_hosts.h"
#include "platform/headless_host.h"
#include "platform/main_loop.h"
#include "platform/page_host.h"
#include "platform/window_host.h"

namespace vesker::platform {

// The window and page of a run with a display, made only while they are needed, so that a
// background updater whose window is never shown carries no toolkit and no web engine.
// Until the window is first shown, and again once a hidden window has stayed hidden for
// `releaseAfter`, nothing of them exists: navigations go as on the headless host (the route's
// name is reported as the title) and the page's state is kept. Show makes the real window and
// page through `makeDesktop`, loads the route showing and runs the scripts that set the page's
// state (the last one of each part), without reporting that route's title a second time.
// Once released, the process's working set is trimmed. When `makeDesktop` gives nothing, the
// run goes on as a headless one.
class OnDemandDesktop : public WindowHost, public PageHost, private WindowEvents, private PageEvents {
public:
    using DesktopMaker = std::function<std::optional<DesktopHosts>()>;

    OnDemandDesktop(DesktopMaker makeDesktop, std::chrono::milliseconds releaseAfter);
    ~OnDemandDesktop() override;
    OnDemandDesktop(const OnDemandDesktop&) = delete;
    OnDemandDesktop& operator=(const OnDemandDesktop&) = delete;

    void SetEventSink(WindowEvents* sink) override { windowSink_ = sink; }
    void SetTitle(const std::string& title) override;
    void Show() override;
    void Hide() override;
    void Minimise() override;
    void Close() override;

    void SetEventSink(PageEvents* sink) override { pageSink_ = sink; }
    void Navigate(const std::string& uri) override;
    bool RunScript(const std::string& script) override;
    bool SetPagePart(const std::string& part, const std::string& script) override;

    // Whether the real window and page exist now.
    bool HasDesktop() const { return desktop_.window != nullptr; }

private:
    bool MakeDesktop();
    void ShowStateOnNewPage();
    void ReleaseDesktop();
    void StopHiddenTimer();

    void OnCloseButton() override;
    void OnMinimiseButton() override;
    void OnWindowClose() override;
    void OnTitleChange(const std::string& title) override;
    void OnPageClick(const std::string& elementId) override;
    void OnDocumentComplete() override;
    void OnBeforeNavigate() override;

    DesktopMaker makeDesktop_;
    std::chrono::milliseconds releaseAfter_;
    DesktopHosts desktop_;
    HeadlessHost follower_;
    std::string title_;
    std::string uri_;
    // The page's state: the last script of each part, in the order they were last set.
    std::vector<std::pair<std::string, std::string>> parts_;
    // The route a new page was loaded with; its title has been reported already.
    std::optional<std::string> reloadedRoute_;
    bool desktopUnavailable_ = false;
    bool closed_ = false;
    // What follows a hide: the release after releaseAfter_, then the trim.
    unsigned hiddenTimer_ = 0;
    WindowEvents* windowSink_ = nullptr;
    PageEvents* pageSink_ = nullptr;
};

}  // namespace vesker::platform
