#include "platform/desktop/host_factory.h"

#include "platform/desktop/gtk_display.h"
#include "platform/desktop/gtk_window_host.h"
#include "platform/desktop/webkit_page_host.h"
#include "platform/headless_host.h"

namespace vesker::platform {

DesktopHosts CreateDesktopHosts(const std::string& programFolder) {
    if (!OpenDesktopDisplay()) {
        auto headless = std::make_shared<HeadlessHost>();
        return {headless, headless};
    }
    auto window = std::make_shared<GtkWindowHost>(programFolder);
    auto page = std::make_shared<WebKitPageHost>([weakWindow = std::weak_ptr<GtkWindowHost>(window)](GtkWidget* view) {
        if (const auto shown = weakWindow.lock()) shown->PlacePageView(view);
    });
    return {window, page};
}

}  // namespace vesker::platform
