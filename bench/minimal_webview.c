/* bench-webview URI [--stay]: the window peer. The least a GTK + WebKitGTK program needs to
 * show a page: a 600 x 400 window holding a web view that loads URI. When the load has
 * finished it prints the time since its start and quits, or with --stay keeps the window open
 * until it is killed (bench/run watches the display to see the page painted). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gint64 started_at;
static gboolean stay_open;

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event != WEBKIT_LOAD_FINISHED) return;
    printf("load finished after %.6f s\n", (double)(g_get_monotonic_time() - started_at) / G_USEC_PER_SEC);
    fflush(stdout);
    if (!stay_open) gtk_main_quit();
}

int main(int argc, char **argv) {
    started_at = g_get_monotonic_time();
    if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--stay") != 0)) {
        fprintf(stderr, "usage: bench-webview URI [--stay]\n");
        return 2;
    }
    stay_open = argc == 3;
    if (!gtk_init_check(NULL, NULL)) {
        fprintf(stderr, "bench-webview: no display could be opened\n");
        return 1;
    }
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_size_request(window, 600, 400);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    GtkWidget *view = webkit_web_view_new();
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
