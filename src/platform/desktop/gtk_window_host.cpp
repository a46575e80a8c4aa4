/*
 * Builds and runs the updater's borderless window with GTK. The constructor makes the window,
 * connects its signals with the host as their data, and builds an overlay: a fixed layer holds the
 * two skin buttons, and the page view is placed above it. Toolkit handlers never call the sink
 * directly; PostEvent queues each event on tasks_. Close disconnects the handlers before
 * destroying the window, so none of them reaches the host afterwards.
 */
#include "platform/desktop/gtk_window_host.h"

#include "platform/desktop/about_box.h"
#include "platform/desktop/app_resources.h"
#include "platform/desktop/window_layout.h"
#include "platform/main_loop.h"

namespace vesker::platform {

GtkWindowHost::GtkWindowHost(const std::string& programFolder)
    : background_(programFolder + "installer/img/start_background.png") {
    // Registered first, since the icon and the button images load from these resources.
    EnsureAppResources();
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_resizable(window_, FALSE);
    gtk_window_set_default_size(window_, kWindowWidth, kWindowHeight);
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    // Null when loading fails. The window then has no icon, and the About box shows none either.
    icon_ = gdk_pixbuf_new_from_resource(kIconResource, nullptr);
    if (icon_ != nullptr) gtk_window_set_icon(window_, icon_);
    // The window paints its own background picture; the children draw over it.
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    gtk_widget_add_events(GTK_WIDGET(window_), GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);
    BuildLayout();
}

GtkWindowHost::~GtkWindowHost() {
    Close();
    if (icon_ != nullptr) g_object_unref(icon_);
}

void GtkWindowHost::BuildLayout() {
    // The strip's buttons sit on a fixed layer of the window's size; the page lies over it at
    // its own place, so it never stretches the window (it reaches one pixel past its edge).
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(window_), overlay);
    // Gives the page view its fixed rectangle instead of the overlay's full size.
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(OnPlacePageView), nullptr);
    layout_ = gtk_fixed_new();
    gtk_widget_set_size_request(layout_, kWindowWidth, kWindowHeight);
    gtk_container_add(GTK_CONTAINER(overlay), layout_);
    PlaceButton(minimiseButton_, kMinimiseButtonResource, kMinimiseButtonPlace, &WindowEvents::OnMinimiseButton);
    PlaceButton(closeButton_, kCloseButtonResource, kCloseButtonPlace, &WindowEvents::OnCloseButton);
    // Everything inside is ready; the window itself waits for Show.
    gtk_widget_show_all(overlay);
}

void GtkWindowHost::PlaceButton(SkinButton& button, const char* resource, const WidgetPlace& place,
                                void (WindowEvents::*event)()) {
    button.LoadPng(resource);
    // Each button's background painter draws the window's whole picture at the window's size.
    button.SetBackgroundPainter([this](cairo_t* cr) { background_.Paint(cr, kWindowWidth, kWindowHeight); });
    // Clicks go through PostEvent, so the sink runs on the main loop, not inside the click
    // handler.
    button.SetClickHandler([this, event] { PostEvent(event); });
    gtk_widget_set_size_request(button.Widget(), place.width, place.height);
    gtk_fixed_put(GTK_FIXED(layout_), button.Widget(), place.x, place.y);
}

void GtkWindowHost::PlacePageView(GtkWidget* view) {
    if (layout_ == nullptr) return;
    // The overlay is the layout's parent, as set up in BuildLayout.
    gtk_overlay_add_overlay(GTK_OVERLAY(gtk_widget_get_parent(layout_)), view);
    gtk_widget_show(view);
}

gboolean GtkWindowHost::OnPlacePageView(GtkOverlay*, GtkWidget*, GdkRectangle* place, gpointer) {
    *place = {kPageViewPlace.x, kPageViewPlace.y, kPageViewPlace.width, kPageViewPlace.height};
    return TRUE;
}

void GtkWindowHost::SetTitle(const std::string& title) {
    if (window_ != nullptr) gtk_window_set_title(window_, title.c_str());
}

void GtkWindowHost::Show() {
    if (window_ == nullptr) return;
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_present(window_);
}

void GtkWindowHost::Hide() {
    if (window_ != nullptr) gtk_widget_hide(GTK_WIDGET(window_));
}

void GtkWindowHost::Minimise() {
    if (window_ != nullptr) gtk_window_iconify(window_);
}

void GtkWindowHost::Close() {
    // A second Close does nothing. Handlers are disconnected first so that OnDestroy and the
    // others never run for this host during the destroy, and the fields are cleared before it for
    // the same reason.
    if (window_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(window_, this);
    GtkWidget* window = GTK_WIDGET(window_);
    window_ = nullptr;
    layout_ = nullptr;
    gtk_widget_destroy(window);
}

void GtkWindowHost::PostEvent(void (WindowEvents::*event)()) {
    tasks_.Post([this, event] {
        // The sink is read when the task runs, so a sink swapped in meanwhile gets the event.
        if (sink_ != nullptr) (sink_->*event)();
    });
}

void GtkWindowHost::ShowStripMenu(const GdkEvent* trigger) {
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* about = gtk_menu_item_new_with_mnemonic("_About Vesker Upgrade...");
    // The leading + turns the captureless lambda into a plain function pointer, and the swapped
    // connection passes the host as its argument. The box opens only while the window exists.
    g_signal_connect_swapped(about, "activate", G_CALLBACK(+[](GtkWindowHost* host) {
                                 if (host->window_ != nullptr) ShowAboutBox(host->window_, host->icon_);
                             }),
                             this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), about);
    gtk_widget_show_all(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(window_), nullptr);
    // The menu goes away with its window; once closed it is not needed again.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkWidget* shown) {
                         // Destruction waits for an idle moment because GTK deactivates a menu
                         // before it activates the chosen item. Destroying the menu here would
                         // drop that activation.
                         g_idle_add_once([](gpointer widget) { gtk_widget_destroy(GTK_WIDGET(widget)); }, shown);
                     }),
                     nullptr);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
}

gboolean GtkWindowHost::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer host) {
    // Painted at the window's allocated size on each redraw.
    static_cast<GtkWindowHost*>(host)->background_.Paint(cr, gtk_widget_get_allocated_width(widget),
                                                         gtk_widget_get_allocated_height(widget));
    return FALSE;  // the children draw next
}

gboolean GtkWindowHost::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer host) {
    auto* self = static_cast<GtkWindowHost*>(host);
    // Presses on the buttons and the page never arrive here; what does is the bare strip.
    if (event->type != GDK_BUTTON_PRESS || event->y >= kTitleStripHeight) return FALSE;
    if (event->button == GDK_BUTTON_PRIMARY) {
        // The toolkit moves the window itself, working from the root coordinates and the time of
        // the press.
        gtk_window_begin_move_drag(self->window_, static_cast<int>(event->button), static_cast<int>(event->x_root),
                                   static_cast<int>(event->y_root), event->time);
    } else if (event->button == GDK_BUTTON_SECONDARY) {
        self->ShowStripMenu(reinterpret_cast<GdkEvent*>(event));
    }
    return TRUE;
}

gboolean GtkWindowHost::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer host) {
    // Returning TRUE keeps GTK from destroying the window on a close request; only the event is
    // posted.
    static_cast<GtkWindowHost*>(host)->PostEvent(&WindowEvents::OnWindowClose);
    return TRUE;  // the dialog decides; Close takes the window away
}

void GtkWindowHost::OnDestroy(GtkWidget*, gpointer host) {
    auto* self = static_cast<GtkWindowHost*>(host);
    // Runs only when the window is destroyed by something other than Close. Clearing the pointers
    // makes later calls no-ops.
    self->window_ = nullptr;
    self->layout_ = nullptr;
}

}  // namespace vesker::platform
