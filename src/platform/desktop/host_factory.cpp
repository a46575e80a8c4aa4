/*
 * Opens the display, then makes the toolkit window and a page host that places its view into that
 * window once the view exists.
 */
#include "platform/desktop/host_factory.h"

#include "platform/desktop/gtk_display.h"
#include "platform/desktop/gtk_window_host.h"
#include "platform/desktop/webkit_page_host.h"

namespace vesker::platform {

std::optional<DesktopHosts> CreateDesktopHosts(const std::string& programFolder) {
    if (!OpenDesktopDisplay()) return std::nullopt;
    auto window = std::make_shared<GtkWindowHost>(programFolder);
    // The window is held weakly, so the page's placer does not keep the window alive; a view made
    // after the window is gone is not placed.
    auto page = std::make_shared<WebKitPageHost>([weakWindow = std::weak_ptr<GtkWindowHost>(window)](GtkWidget* view) {
        if (const auto shown = weakWindow.lock()) shown->PlacePageView(view);
    });
    return DesktopHosts{window, page};
}

}  // namespace vesker::platform
