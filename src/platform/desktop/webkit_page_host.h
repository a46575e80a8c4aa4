#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/main_loop.h"
#include "platform/page_host.h"

namespace vesker::platform {

// The page in the window, shown by the web engine. The view is made at the first
// navigation, with an engine context of its own whose processes end when the host goes. Clicks come from a script in a world of its own that the page cannot reach,
// titles from the document; both reach the sink from the main loop, never from inside
// Navigate. Only local file pages are shown: other navigations are refused.
// Scripts sent before the first document has finished loading (its own functions exist only
// then) are kept, up to kKeptScriptLimit, and run in the order sent once it has.
class WebKitPageHost : public PageHost {
public:
    static constexpr std::size_t kKeptScriptLimit = 64;

    using ViewPlacer = std::function<void(GtkWidget* view)>;
    // `placeView` puts the view into the window once it exists.
    explicit WebKitPageHost(ViewPlacer placeView);
    ~WebKitPageHost() override;
    WebKitPageHost(const WebKitPageHost&) = delete;
    WebKitPageHost& operator=(const WebKitPageHost&) = delete;

    void SetEventSink(PageEvents* sink) override { sink_ = sink; }
    void Navigate(const std::string& uri) override;
    bool RunScript(const std::string& script) override;

    // Null before the first navigation.
    WebKitWebView* View() const { return view_; }

private:
    void CreateView();
    // A navigation to the route already showing changes no title; it is reported all the same.
    bool ShowsAlready(const std::string& uri) const;
    void PostTitle(const std::string& title);
    void PostEvent(std::function<void(PageEvents&)> event);
    void Evaluate(const std::string& script);
    void OnLoadFinished();

    static void OnTitleNotify(WebKitWebView* view, GParamSpec*, gpointer host);
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent loadEvent, gpointer host);
    static void OnClickMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer host);
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer);

    ViewPlacer placeView_;
    WebKitWebContext* webContext_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* contentManager_ = nullptr;
    bool firstDocumentLoaded_ = false;
    std::vector<std::string> keptScripts_;
    PageEvents* sink_ = nullptr;
    OwnedTaskPoster tasks_;
};

}  // namespace vesker::platform
