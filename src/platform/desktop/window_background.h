#pragma once

#include <cairo.h>

#include <string>

namespace vesker::platform {

// The window's background picture, a PNG file stretched over the whole window.
class WindowBackground {
public:
    explicit WindowBackground(std::string imagePath);
    ~WindowBackground();
    WindowBackground(const WindowBackground&) = delete;
    WindowBackground& operator=(const WindowBackground&) = delete;

    // Paints the picture stretched to width × height at 0,0; paints nothing when the file
    // cannot be read as a PNG.
    void Paint(cairo_t* cr, int width, int height);

private:
    // Read at the first paint and kept: the window never changes its background.
    cairo_surface_t* Image();

    const std::string imagePath_;
    cairo_surface_t* image_ = nullptr;
    bool imageRead_ = false;
};

}  // namespace vesker::platform
