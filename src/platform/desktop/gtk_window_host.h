#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/desktop/skin_button.h"
#include "platform/desktop/window_background.h"
#include "platform/desktop/window_layout.h"
#include "platform/main_loop.h"
#include "platform/window_host.h"

namespace vesker::platform {

// The updater's window on the desktop: borderless, 600 × 400, not resizable, its background
// picture painted behind everything, a title strip that drags the window and offers the
// About box on a right-click, and the close and minimise buttons. It stays unmapped until
// Show. Its events reach the sink from the main loop, never from inside a toolkit handler.
class GtkWindowHost : public WindowHost {
public:
    // The background is `programFolder` + "installer/img/start_background.png".
    explicit GtkWindowHost(const std::string& programFolder);
    ~GtkWindowHost() override;
    GtkWindowHost(const GtkWindowHost&) = delete;
    GtkWindowHost& operator=(const GtkWindowHost&) = delete;

    void SetEventSink(WindowEvents* sink) override { sink_ = sink; }
    void SetTitle(const std::string& title) override;
    void Show() override;
    void Hide() override;
    void Minimise() override;
    void Close() override;

    // Puts the page's view in its place below the title strip.
    void PlacePageView(GtkWidget* view);

    // For tests; the window is null once closed.
    GtkWindow* Window() const { return window_; }
    SkinButton& CloseButton() { return closeButton_; }
    SkinButton& MinimiseButton() { return minimiseButton_; }

private:
    void BuildLayout();
    void PlaceButton(SkinButton& button, const char* resource, const WidgetPlace& place, void (WindowEvents::*event)());
    // Hands a window event to the sink on the main loop, if the host is still there then.
    void PostEvent(void (WindowEvents::*event)());
    void ShowStripMenu(const GdkEvent* trigger);

    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer host);
    static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer host);
    static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer host);
    static void OnDestroy(GtkWidget* widget, gpointer host);
    static gboolean OnPlacePageView(GtkOverlay* overlay, GtkWidget* view, GdkRectangle* place, gpointer);

    WindowBackground background_;
    GtkWindow* window_ = nullptr;
    GtkWidget* layout_ = nullptr;
    GdkPixbuf* icon_ = nullptr;
    SkinButton minimiseButton_;
    SkinButton closeButton_;
    WindowEvents* sink_ = nullptr;
    OwnedTaskPoster tasks_;
};

}  // namespace vesker::platform
