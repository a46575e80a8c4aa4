#pragma once

#include <string>

namespace vesker::platform {

// What the page showing in the window reports; delivered on the main loop. Texts are UTF-8.
class PageEvents {
public:
    virtual ~PageEvents() = default;
    virtual void OnTitleChange(const std::string& title) = 0;
    // A click, with the id of the innermost element under the pointer (empty when it has none).
    virtual void OnPageClick(const std::string& elementId) = 0;
    virtual void OnDocumentComplete() = 0;
    virtual void OnBeforeNavigate() = 0;
};

// The web view of the window: shows local pages and runs their script functions.
class PageHost {
public:
    virtual ~PageHost() = default;
    virtual void SetEventSink(PageEvents* sink) = 0;
    // Loads a file:// URI, fragment included. Each navigation that lands on a route reports
    // that route's title once, also when the route is the one already showing.
    virtual void Navigate(const std::string& uri) = 0;
    // Runs the script in the page and ignores its result. A script sent before the first page
    // has loaded is kept and runs on that page, after the page's own scripts and in the order
    // sent; true when the script ran or was kept, false when it was dropped.
    virtual bool RunScript(const std::string& script) = 0;
    // Runs a script that sets one part of the page's state, named by `part` (a later script of
    // the same part replaces what an earlier one set). A host whose page comes and goes keeps
    // the last script of each part, to bring a new page to the same state.
    virtual bool SetPagePart(const std::string& part, const std::string& script) {
        static_cast<void>(part);
        return RunScript(script);
    }
};

}  // namespace vesker::platform
