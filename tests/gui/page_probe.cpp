/*
 * Test helpers that drive a WebKit page and its GTK window from outside the toolkit. Scripts run
 * in the page while the main loop spins until their asynchronous answer lands, and waits poll the
 * page title the same way. Clicks are injected through the X test extension at points relative to
 * the window. ClickPageElement joins the two: it asks the page for an element's centre, then
 * clicks that point shifted by the page view's place in the window. SaveWindowPicture grabs the
 * window's pixels into a PNG only when a screenshot folder is set.
 */
#include "gui/page_probe.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include "platform/desktop/window_layout.h"
#include "platform/main_loop.h"

namespace vesker::test {

std::string EvaluateInPage(WebKitWebView* view, const std::string& script) {
    struct Outcome {
        bool done = false;
        std::string value;
    };
    // Shared with the callback, which may come after this function gave up waiting.
    auto outcome = std::make_shared<Outcome>();
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // The heap copy of the shared pointer, passed in as user data, is owned again here and
            // freed when the callback returns, so the Outcome lives as long as either side still
            // holds it.
            std::unique_ptr<std::shared_ptr<Outcome>> out(static_cast<std::shared_ptr<Outcome>*>(data));
            // No error is asked for, so a failed script only leaves value null and the text stays
            // empty.
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value != nullptr) {
                char* text = jsc_value_to_string(value);
                (*out)->value = text != nullptr ? text : "";
                g_free(text);
                g_object_unref(value);
            }
            (*out)->done = true;
        },
        new std::shared_ptr<Outcome>(outcome));
    // The wait's own result is ignored: after 15 seconds with no answer the still empty value is
    // returned.
    platform::IterateMainLoopUntil([&] { return outcome->done; }, 15000);
    return outcome->value;
}

bool WaitForPageTitle(WebKitWebView* view, const std::string& title, unsigned timeoutMs) {
    return platform::IterateMainLoopUntil(
        [&] {
            const char* current = webkit_web_view_get_title(view);
            // A null title, before the page has set one, counts as not matching yet.
            return current != nullptr && title == current;
        },
        timeoutMs);
}

bool IsMapped(GtkWindow* window) { return window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window)); }

void ClickWindowAt(GtkWindow* window, int x, int y, unsigned button) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    int originX = 0;
    int originY = 0;
    // The origin is the window's top-left in root coordinates, which the test extension works in;
    // for example, x=10, y=5 on a window at 100,50 moves the pointer to 110,55.
    gdk_window_get_origin(surface, &originX, &originY);
    // The X server's test extension moves the real pointer and presses its button, so the
    // click takes the same way through the toolkit as a user's.
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(surface));
    // Screen -1 tells the extension to use the screen the pointer is on now.
    XTestFakeMotionEvent(display, -1, originX + x, originY + y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    // Flushing sends the queued fake events now rather than with whatever request goes out next.
    XFlush(display);
}

bool ClickPageElement(GtkWindow* window, WebKitWebView* view, const std::string& selector) {
    const std::string centre = EvaluateInPage(
        view, "(function () { var element = document.querySelector('" + selector +
                  "'); if (!element) return '';"
                  " var box = element.getBoundingClientRect(); if (box.width === 0) return '';"
                  " return Math.round(box.left + box.width / 2) + ',' + Math.round(box.top + box.height / 2); })()");
    const auto comma = centre.find(',');
    // The script returns "" for a missing or zero-width element, and "" has no comma, so nothing
    // is clicked.
    if (comma == std::string::npos) return false;
    // The page lies below the window's strip.
    const auto& page = platform::kPageViewPlace;
    // The script's centre is relative to the page's viewport; adding the view's offset turns a
    // centre of 50,20 into the window point page.x+50, page.y+20.
    ClickWindowAt(window, page.x + std::stoi(centre.substr(0, comma)), page.y + std::stoi(centre.substr(comma + 1)));
    return true;
}

void SaveWindowPicture(GtkWindow* window, const std::string& name) {
    const char* folder = std::getenv("VESKER_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0' || !IsMapped(window)) return;
    platform::IterateMainLoopUntil([] { return false; }, 300);
    std::filesystem::create_directories(folder);
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface),
                                                    gdk_window_get_height(surface));
    // When the surface cannot be read no picture comes back and nothing is saved.
    if (picture == nullptr) return;
    const std::string path = std::string(folder) + "/" + name + ".png";
    gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(picture);
}

}  // namespace vesker::test
