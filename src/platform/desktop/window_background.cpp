/*
 * Reads a PNG file into a cairo surface once, at the first paint, and paints it stretched over the
 * given area, keeping the surface until the object goes.
 */
#include "platform/desktop/window_background.h"

#include <utility>

namespace vesker::platform {

WindowBackground::WindowBackground(std::string imagePath) : imagePath_(std::move(imagePath)) {}

WindowBackground::~WindowBackground() {
    if (image_ != nullptr) cairo_surface_destroy(image_);
}

cairo_surface_t* WindowBackground::Image() {
    if (!imageRead_) {
        // Set before the attempt, so a missing or broken file is tried once, not at every paint.
        imageRead_ = true;
        cairo_surface_t* image = cairo_image_surface_create_from_png(imagePath_.c_str());
        if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
            image_ = image;
        } else {
            // On failure cairo hands back an error surface rather than null; it is released and
            // image_ stays null.
            cairo_surface_destroy(image);
        }
    }
    return image_;
}

void WindowBackground::Paint(cairo_t* cr, int width, int height) {
    cairo_surface_t* image = Image();
    if (image == nullptr) return;
    const int imageWidth = cairo_image_surface_get_width(image);
    const int imageHeight = cairo_image_surface_get_height(image);
    if (imageWidth <= 0 || imageHeight <= 0) return;
    // Save and restore keep the scale and source from leaking into later drawing on cr.
    cairo_save(cr);
    // Each axis is stretched on its own: a 300×200 picture on a 600×400 window scales by 2 and 2.
    cairo_scale(cr, static_cast<double>(width) / imageWidth, static_cast<double>(height) / imageHeight);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace vesker::platform
