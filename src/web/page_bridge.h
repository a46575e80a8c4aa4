#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/page_host.h"

namespace vesker {

// The web view bridge: loads the page bundle's pages (programFolder + "installer/" + page)
// and calls their script functions. Each page shown and each script sent is written as a
// trace line ("#Dudu#page <route>", "#Dudu#script <script>"), so the flow stays visible.
class PageBridge {
public:
    // `programFolder` ends with "/".
    PageBridge(std::shared_ptr<platform::PageHost> page, std::wstring programFolder);

    // `page` is e.g. L"home.html#/newver".
    void NavigateToPage(const std::wstring& page);
    // False when the page host dropped the script.
    bool RunPageScript(const std::wstring& script);
    // A script that sets one part of the page's state; see PageHost::SetPagePart.
    bool SetPagePart(const std::string& part, const std::wstring& script);
    // changeDownProcress('stage','percent'), the page's state for that stage.
    void ReportPhaseProgress(std::string_view stage, int percent);

private:
    std::shared_ptr<platform::PageHost> page_;
    std::wstring programFolder_;
};

// "file://" and the path with each byte outside the unreserved set percent-encoded; the
// fragment after "#" is kept as it is.
std::string FileUri(const std::string& pathAndFragment);

}  // namespace vesker
