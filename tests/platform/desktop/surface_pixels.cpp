/*
 * Test helpers that read and write raw pixels of ARGB32 image surfaces. Each pixel is one
 * native-endian 32-bit word: alpha in the top byte, then premultiplied red, green and blue. Direct
 * access is bracketed by cairo_surface_flush before and cairo_surface_mark_dirty after writes, so
 * cairo's own drawing and these raw accesses stay in step.
 */
#include "platform/desktop/surface_pixels.h"

#include <glib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vesker::test {

namespace {

// A row starts at data + y × stride; the stride can exceed width × 4, so rows are addressed
// through it. x then counts 32-bit words within the row.
uint32_t* PixelAddress(cairo_surface_t* surface, int x, int y) {
    unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<uint32_t*>(row) + x;
}

// Rounds rather than truncates; for example, channel 200 at alpha 128 gives 200 × 128 / 255 ≈
// 100.39, stored as 100.
int Premultiply(int channel, int alpha) { return static_cast<int>(std::lround(channel * alpha / 255.0)); }

}  // namespace

SurfacePtr FilledSurface(int width, int height, Rgba colour) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    ContextPtr cr(cairo_create(surface.get()));
    // The SOURCE operator stores the colour as given instead of blending it over what the surface
    // held, whatever its alpha.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr.get(), colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0);
    cairo_paint(cr.get());
    cairo_surface_flush(surface.get());
    return surface;
}

void SetPixel(cairo_surface_t* surface, int x, int y, Rgba colour) {
    // Flushes so pending cairo drawing lands before the direct write; mark_dirty afterwards tells
    // cairo the memory changed under it.
    cairo_surface_flush(surface);
    *PixelAddress(surface, x, y) = static_cast<uint32_t>(colour.a) << 24 |
                                   static_cast<uint32_t>(Premultiply(colour.r, colour.a)) << 16 |
                                   static_cast<uint32_t>(Premultiply(colour.g, colour.a)) << 8 |
                                   static_cast<uint32_t>(Premultiply(colour.b, colour.a));
    cairo_surface_mark_dirty(surface);
}

Rgba PixelAt(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const uint32_t pixel = *PixelAddress(surface, x, y);
    // Unpacked as stored, so the colour channels are still premultiplied.
    return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
            static_cast<int>(pixel & 0xff), static_cast<int>(pixel >> 24)};
}

bool SamePixels(cairo_surface_t* left, cairo_surface_t* right) {
    const int width = cairo_image_surface_get_width(left);
    const int height = cairo_image_surface_get_height(left);
    // Width and height are taken from `left`, and any difference in size counts as unequal.
    if (width != cairo_image_surface_get_width(right) || height != cairo_image_surface_get_height(right)) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        // Compares only width × 4 bytes per row, so any stride padding past a row's end is
        // ignored. Equality is exact, with no tolerance.
        if (std::memcmp(PixelAddress(left, 0, y), PixelAddress(right, 0, y), width * sizeof(uint32_t)) != 0) {
            return false;
        }
    }
    return true;
}

void SaveScreenshot(cairo_surface_t* surface, const std::string& name) {
    const char* folder = std::getenv("VESKER_SCREENSHOT_DIR");
    // When the variable is unset or empty, nothing is written.
    if (folder == nullptr || *folder == '\0') return;
    g_mkdir_with_parents(folder, 0755);
    cairo_surface_write_to_png(surface, (std::string(folder) + "/" + name).c_str());
}

}  // namespace vesker::test
