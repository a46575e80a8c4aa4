#include "platform/headless_host.h"

#include "platform/main_loop.h"

namespace vesker::platform {

std::string RouteOfUri(const std::string& uri) {
    const auto hash = uri.find('#');
    if (hash == std::string::npos) return {};
    std::string route = uri.substr(hash + 1);
    if (!route.empty() && route.front() == '/') route.erase(0, 1);
    return route;
}

void HeadlessHost::Navigate(const std::string& uri) {
    route_ = RouteOfUri(uri);
    // A real page reports its title after the navigation has returned, never during it.
    if (pageEvents_ != nullptr) pageEvents_->OnBeforeNavigate();
    tasks_.Post([this, title = route_] {
        if (pageEvents_ == nullptr) return;
        pageEvents_->OnDocumentComplete();
        pageEvents_->OnTitleChange(title);
    });
}

bool HeadlessHost::RunScript(const std::string&) { return true; }

}  // namespace vesker::platform
