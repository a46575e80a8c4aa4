/*
 * Turns page names into file URIs under the program folder and forwards navigation and scripts to
 * a shared page host, tracing each one first. Wide text is converted to UTF-8 before it is
 * encoded, traced or sent.
 */
#include "web/page_bridge.h"

#include <cctype>

#include "platform/headless_host.h"
#include "platform/trace.h"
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
            // A space falls through to this escape: 0x20 >> 4 is 2 and 0x20 & 0xF is 0, giving
            // "%20".
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    // The fragment is appended unescaped, so "home.html#/download" keeps "#/download" after the
    // encoded path.
    if (hash != std::string::npos) uri += pathAndFragment.substr(hash);
    return uri;
}

PageBridge::PageBridge(std::shared_ptr<platform::PageHost> page, std::wstring programFolder)
    : page_(std::move(page)), programFolder_(std::move(programFolder)) {}

void PageBridge::NavigateToPage(const std::wstring& page) {
    // programFolder_ already ends with "/", so the path joins without an extra separator.
    const std::string uri = FileUri(WideToUtf8(programFolder_ + L"installer/" + page));
    platform::Trace("#Dudu#page " + platform::RouteOfUri(uri));
    page_->Navigate(uri);
}

bool PageBridge::RunPageScript(const std::wstring& script) {
    const std::string text = WideToUtf8(script);
    platform::Trace("#Dudu#script " + text);
    return page_->RunScript(text);
}

bool PageBridge::SetPagePart(const std::string& part, const std::wstring& script) {
    const std::string text = WideToUtf8(script);
    platform::Trace("#Dudu#script " + text);
    return page_->SetPagePart(part, text);
}

void PageBridge::ReportPhaseProgress(std::string_view stage, int percent) {
    SetPagePart("progress " + std::string(stage), ProgressScript(AnsiToWide(std::string(stage)), percent));
}

}  // namespace vesker
