#include "app/updater_dialog.h"
#include "util/text_codec.h"
#include "web/page_scripts.h"

#include <cctype>

namespace vesker {

namespace {

// "file://" and the path with each byte outside the unreserved set percent-encoded; the
// fragment after "#" is kept as it is.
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

}  // namespace

void UpdaterDialog::NavigateToPage(const std::wstring& page) {
    hosts_.page->Navigate(FileUri(WideToUtf8(programFolder + L"installer/" + page)));
}

bool UpdaterDialog::RunPageScript(const std::wstring& script) { return hosts_.page->RunScript(WideToUtf8(script)); }

void UpdaterDialog::ReportPhaseProgress(const std::string& stage, int percent) {
    RunPageScript(ProgressScript(AnsiToWide(stage), percent));
}

// Clicks reach the dialog through the page host on every page; there is no per-document
// connection to make or undo.
void UpdaterDialog::OnDocumentComplete() {}
void UpdaterDialog::OnBeforeNavigate() {}

}  // namespace vesker
