/* bench-paint-probe [TIMEOUT_SECONDS]: watches the display ($DISPLAY) for a 600 x 400 window
 * whose page is painted, the same way for every program. Prints "ready" once it watches, then
 * "painted T" with T the CLOCK_MONOTONIC time in seconds of the look that first saw such a window.
 * Exit code 1 when none appears within the timeout (default 30 s), 2 on wrong usage.
 *
 * A window counts as painted when its pixels, read back from the X server, show the page
 * bundle's page: at least 40 % of them in the page's background colour (#f6f8fb) and at
 * least 30 in its text colour (#1d2433), so the heading's glyphs are there. The window is a
 * top-level window that is viewable; the display is polled every 5 ms. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kWidth = 600, kHeight = 400, kEnoughTextPixels = 30 };
static const unsigned long kPageColour = 0xf6f8fb;
static const unsigned long kTextColour = 0x1d2433;

static double monotonic_seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* A window can go away between listing and reading it; that is no reason to stop. */
static int ignore_x_error(Display *display, XErrorEvent *error) {
    (void)display;
    (void)error;
    return 0;
}

static int shows_painted_page(Display *display, Window window) {
    XImage *image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (image == NULL) return 0;
    long page = 0;
    long text = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
            page += pixel == kPageColour;
            text += pixel == kTextColour;
        }
    }
    XDestroyImage(image);
    return page * 10 >= (long)kWidth * kHeight * 4 && text >= kEnoughTextPixels;
}

static int painted_window_shown(Display *display) {
    Window root_of_tree, parent, *children = NULL;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_of_tree, &parent, &children, &count)) return 0;
    int found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
        if (attributes.map_state != IsViewable || attributes.width != kWidth || attributes.height != kHeight) continue;
        found = shows_painted_page(display, children[i]);
    }
    if (children != NULL) XFree(children);
    return found;
}

int main(int argc, char **argv) {
    const double timeout = argc == 2 ? atof(argv[1]) : 30.0;
    if (argc > 2 || timeout <= 0) {
        fprintf(stderr, "usage: bench-paint-probe [TIMEOUT_SECONDS]\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "bench-paint-probe: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_error);
    printf("ready\n");
    fflush(stdout);
    const double give_up_at = monotonic_seconds() + timeout;
    const struct timespec pause = {0, 5 * 1000 * 1000};
    while (monotonic_seconds() < give_up_at) {
        const double looked_at = monotonic_seconds();
        if (painted_window_shown(display)) {
            printf("painted %.6f\n", looked_at);
            XCloseDisplay(display);
            return 0;
        }
        nanosleep(&pause, NULL);
    }
    fprintf(stderr, "bench-paint-probe: no painted %dx%d window within %.0f s\n", kWidth, kHeight, timeout);
    XCloseDisplay(display);
    return 1;
}
