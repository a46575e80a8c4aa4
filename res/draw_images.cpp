// Draws the updater's images: the two title-strip buttons, the application icon and the
// window background. Usage: vesker-draw-images RES_FOLDER BACKGROUND_FOLDER
// The PNGs it writes are committed; run it (target update-images) after changing a drawing.

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

namespace {

constexpr double kPi = std::numbers::pi;

// These deleters let unique_ptr release cairo surfaces and contexts, so each early return in
// DrawPng still frees them.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

struct Rgb {
    double r, g, b;
};

// Splits 0xRRGGBB into channels from 0 to 1. For example, 0xe0463c gives 224/255, 70/255 and
// 60/255, which is about 0.878, 0.275 and 0.235.
constexpr Rgb FromHex(unsigned hex) {
    return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0};
}

void SetColour(cairo_t* cr, Rgb colour) { cairo_set_source_rgb(cr, colour.r, colour.g, colour.b); }

// Draws on a fresh transparent surface and writes it as PNG; false when writing failed.
bool DrawPng(const std::string& path, cairo_format_t format, int width, int height,
             const std::function<void(cairo_t*)>& draw) {
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create(format, width, height));
    {
        // The context sits in its own scope, so it is destroyed before the surface is written out.
        std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
        draw(cr.get());
        // Drawing errors are caught on the context and return false without a message, unlike the
        // write error below.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return false;
    }
    const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), cairo_status_to_string(status));
        return false;
    }
    return true;
}

constexpr int kButtonSize = 26;
// The centre is 13.0 on the 26-pixel button. With radius 12, the disc spans 1 to 25, leaving a
// one-pixel margin on every side.
constexpr double kBadgeCentre = kButtonSize / 2.0;
constexpr double kBadgeRadius = 12.0;
constexpr double kGlyphLineWidth = 2.4;

// Fills the coloured disc, then leaves white, the glyph line width and round caps set for the
// stroke the caller draws next.
void DrawBadge(cairo_t* cr, Rgb colour) {
    cairo_arc(cr, kBadgeCentre, kBadgeCentre, kBadgeRadius, 0, 2 * kPi);
    SetColour(cr, colour);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, kGlyphLineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
}

void DrawClose(cairo_t* cr) {
    DrawBadge(cr, FromHex(0xe0463c));
    // Each arm reaches 4.5 along both axes, so the cross runs from 8.5 to 17.5 around the centre
    // at 13.
    constexpr double arm = 4.5;
    cairo_move_to(cr, kBadgeCentre - arm, kBadgeCentre - arm);
    cairo_line_to(cr, kBadgeCentre + arm, kBadgeCentre + arm);
    cairo_move_to(cr, kBadgeCentre + arm, kBadgeCentre - arm);
    cairo_line_to(cr, kBadgeCentre - arm, kBadgeCentre + arm);
    cairo_stroke(cr);
}

void DrawMinimise(cairo_t* cr) {
    DrawBadge(cr, FromHex(0x3bb56b));
    // The bar runs from x 7.5 to 18.5, 11 pixels long, at mid-height 13.
    constexpr double halfLength = 5.5;
    cairo_move_to(cr, kBadgeCentre - halfLength, kBadgeCentre);
    cairo_line_to(cr, kBadgeCentre + halfLength, kBadgeCentre);
    cairo_stroke(cr);
}

void RoundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
    // Starting a new sub-path keeps the first arc from being joined to a current point. The four
    // quarter arcs then go clockwise from the top-right corner, and cairo links them with the
    // straight edges.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -kPi / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, kPi / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, kPi / 2, kPi);
    cairo_arc(cr, x + radius, y + radius, radius, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// A blue rounded square with a white arrow rising out of a tray.
void DrawIcon(cairo_t* cr) {
    // The square spans 4 to 124 in the 128-pixel image, leaving a 4-pixel transparent border.
    RoundedRectangle(cr, 4, 4, 120, 120, 26);
    SetColour(cr, FromHex(0x2a6fd6));
    cairo_fill(cr);

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    cairo_set_line_width(cr, 9);
    // The tray is an open U from y 76 down to 98, between x 32 and 96.
    cairo_move_to(cr, 32, 76);
    cairo_line_to(cr, 32, 98);
    cairo_line_to(cr, 96, 98);
    cairo_line_to(cr, 96, 76);
    cairo_stroke(cr);

    cairo_set_line_width(cr, 10);
    // The shaft rises from y 82 to the tip at 30. Each head arm starts 21 pixels to the side and
    // 21 below the tip.
    cairo_move_to(cr, 64, 82);
    cairo_line_to(cr, 64, 30);
    cairo_move_to(cr, 43, 51);
    cairo_line_to(cr, 64, 30);
    cairo_line_to(cr, 85, 51);
    cairo_stroke(cr);
}

constexpr int kBackgroundWidth = 600;
constexpr int kBackgroundHeight = 400;
constexpr int kStripHeight = 33;

// The title strip (the only part the page leaves visible) over a plain page colour.
void DrawBackground(cairo_t* cr) {
    SetColour(cr, FromHex(0xf6f8fb));
    cairo_paint(cr);

    // The gradient runs horizontally across the full width, from the darker blue on the left to
    // the icon's blue on the right.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, kBackgroundWidth, 0);
    const Rgb left = FromHex(0x1f4e9c);
    const Rgb right = FromHex(0x2a6fd6);
    cairo_pattern_add_color_stop_rgb(gradient, 0, left.r, left.g, left.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, right.r, right.g, right.b);
    cairo_rectangle(cr, 0, 0, kBackgroundWidth, kStripHeight);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    // The pattern is released after the fill; the context holds its own reference while the
    // pattern remains its source.
    cairo_pattern_destroy(gradient);

    const char* title = "Vesker Upgrade";
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 14);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, title, &extents);
    // Centres the text's ink in the strip. y_bearing is the negative offset from the baseline to
    // the top of the ink, so height 10 and y_bearing -10 give (33 - 10) / 2 + 10 = 21.5, rounded
    // to 22.
    const double baseline = std::round((kStripHeight - extents.height) / 2 - extents.y_bearing);
    cairo_move_to(cr, 12, baseline);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_show_text(cr, title);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RES_FOLDER BACKGROUND_FOLDER\n", argv[0]);
        // Exit code 2 means wrong usage, and 1 means at least one image failed.
        return 2;
    }
    const std::string resFolder = std::string(argv[1]) + "/";
    const std::string backgroundFolder = std::string(argv[2]) + "/";
    // Each image is still drawn after an earlier failure, because the call comes before "&& ok"
    // and ok only gathers the results.
    bool ok = DrawPng(resFolder + "close.png", CAIRO_FORMAT_ARGB32, kButtonSize, kButtonSize, DrawClose);
    ok = DrawPng(resFolder + "minimise.png", CAIRO_FORMAT_ARGB32, kButtonSize, kButtonSize, DrawMinimise) && ok;
    ok = DrawPng(resFolder + "icon.png", CAIRO_FORMAT_ARGB32, 128, 128, DrawIcon) && ok;
    // The background has no alpha channel, since the page colour paints over every pixel.
    ok = DrawPng(backgroundFolder + "start_background.png", CAIRO_FORMAT_RGB24, kBackgroundWidth,
                 kBackgroundHeight, DrawBackground) &&
         ok;
    return ok ? 0 : 1;
}
