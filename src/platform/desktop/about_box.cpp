/*
 * Builds and shows the About dialog. AboutContent lays out the scaled icon and the name label in
 * one padded row, and ShowAboutBox wraps that row in a modal dialog that destroys itself on any
 * response.
 */
#include "platform/desktop/about_box.h"

namespace vesker::platform {

namespace {

constexpr int kAboutIconSize = 64;

GtkWidget* AboutContent(GdkPixbuf* icon) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    gtk_container_set_border_width(GTK_CONTAINER(row), 16);
    if (icon != nullptr) {
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(icon, kAboutIconSize, kAboutIconSize, GDK_INTERP_BILINEAR);
        gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(scaled), FALSE, FALSE, 0);
        // The image widget keeps its own reference, so this drops only the one the scaling made.
        g_object_unref(scaled);
    }
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), "<b>Vesker Upgrade</b>\nVersion 1.0");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    return row;
}

}  // namespace

void ShowAboutBox(GtkWindow* parent, GdkPixbuf* icon) {
    GtkWidget* box = gtk_dialog_new_with_buttons(
        "About Vesker Upgrade", parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        "_OK", GTK_RESPONSE_OK, nullptr);
    gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(box))), AboutContent(icon));
    // Connected swapped so that gtk_widget_destroy receives the dialog. Any response, including
    // closing the dialog from its frame, ends it.
    g_signal_connect_swapped(box, "response", G_CALLBACK(gtk_widget_destroy), box);
    gtk_widget_show_all(box);
}

}  // namespace vesker::platform
