#pragma once

#include <cairo.h>

#include <string>

#include "platform/desktop/cairo_handles.h"

namespace vesker::test {

// One pixel with straight (not premultiplied) colour channels.
struct Rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 255;
};

SurfacePtr FilledSurface(int width, int height, Rgba colour);
void SetPixel(cairo_surface_t* surface, int x, int y, Rgba colour);
// The stored channels, still premultiplied; for an opaque pixel they are its colour.
Rgba PixelAt(cairo_surface_t* surface, int x, int y);
// Same size and every pixel equal.
bool SamePixels(cairo_surface_t* left, cairo_surface_t* right);
// Writes the picture to $VESKER_SCREENSHOT_DIR/name when that is set.
void SaveScreenshot(cairo_surface_t* surface, const std::string& name);

}  // namespace vesker::test
