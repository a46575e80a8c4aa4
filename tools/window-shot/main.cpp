// vesker-window-shot FILE.png: saves what the display shows into a PNG file. The demo uses
// it to keep a picture of each page the updater shows on a virtual display.
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vesker-window-shot FILE.png\n");
        return 2;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "vesker-window-shot: no display could be opened\n");
        return 1;
    }
    GdkWindow* screen = gdk_get_default_root_window();
    GdkPixbuf* picture =
        gdk_pixbuf_get_from_window(screen, 0, 0, gdk_window_get_width(screen), gdk_window_get_height(screen));
    GError* error = nullptr;
    if (picture == nullptr || !gdk_pixbuf_save(picture, argv[1], "png", &error, nullptr)) {
        std::fprintf(stderr, "vesker-window-shot: cannot save %s: %s\n", argv[1],
                     error != nullptr ? error->message : "nothing to read from the display");
        return 1;
    }
    g_object_unref(picture);
    return 0;
}
