#include "web/page_bridge.h"

#include <cctype>

#include "util/text_codec.h"
#include "web/page_scripts.h"

namespace vesker {

std::string FileUri(const std::string& pathAndFragment) {
    const auto hash = pathAndFragment.find('#');
    const std::string path = pathAndFragment.substr(0, hash);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    if (hash != std::string::npos) uri += pathAndFragment.substr(hash);
    return uri;
}

PageBridge::PageBridge(std::shared_ptr<platform::PageHost> page, std::wstring programFolder)
    : page_(std::move(page)), programFolder_(std::move(programFolder)) {}

void PageBridge::NavigateToPage(const std::wstring& page) {
    page_->Navigate(FileUri(WideToUtf8(programFolder_ + L"installer/" + page)));
}

bool PageBridge::RunPageScript(const std::wstring& script) { return page_->RunScript(WideToUtf8(script)); }

void PageBridge::ReportPhaseProgress(std::string_view stage, int percent) {
    RunPageScript(ProgressScript(AnsiToWide(std::string(stage)), percent));
}

}  // namespace vesker
