#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/page_host.h"

namespace vesker {

// The web view bridge: loads the page bundle's pages (programFolder + "installer/" + page)
// and calls their script functions.
class PageBridge {
public:
    // `programFolder` ends with "/".
    PageBridge(std::shared_ptr<platform::PageHost> page, std::wstring programFolder);

    // `page` is e.g. L"home.html#/newver".
    void NavigateToPage(const std::wstring& page);
    // False when no page is loaded yet.
    bool RunPageScript(const std::wstring& script);
    // changeDownProcress('stage','percent').
    void ReportPhaseProgress(std::string_view stage, int percent);

private:
    std::shared_ptr<platform::PageHost> page_;
    std::wstring programFolder_;
};

// "file://" and the path with each byte outside the unreserved set percent-encoded; the
// fragment after "#" is kept as it is.
std::string FileUri(const std::string& pathAndFragment);

}  // namespace vesker
