/*
 * Makes a skin button's three pictures. Each face starts as an ARGB32 copy of the background with
 * an image painted over it. The hover face uses a copy whose colours were brightened pixel by
 * pixel in cairo's premultiplied form. If any surface fails, the whole set is emptied.
 */
#include "platform/desktop/button_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vesker {

namespace {

constexpr double kGain = 1.05;
constexpr double kOffset = 0.05;

// One premultiplied channel: un-premultiplied it is c = value / alpha, brightened
// min(1, gain · c + offset); premultiplied again that is min(alpha, gain · value + offset · alpha).
uint32_t BrightenChannel(uint32_t value, uint32_t alpha) {
    // Worked numbers: alpha 255 and value 200 give 210 + 12.75 = 222.75, stored as 223. Value 250
    // gives 275.25, which is clamped to 255. Capping at alpha keeps the pixel valid in
    // premultiplied form.
    const double brightened = std::min<double>(alpha, kGain * value + kOffset * alpha);
    return static_cast<uint32_t>(std::lround(brightened));
}

uint32_t BrightenPixel(uint32_t pixel) {
    const uint32_t alpha = pixel >> 24;
    // Fully transparent pixels stay all zero, as premultiplied form requires.
    if (alpha == 0) return 0;
    const uint32_t red = BrightenChannel((pixel >> 16) & 0xff, alpha);
    const uint32_t green = BrightenChannel((pixel >> 8) & 0xff, alpha);
    const uint32_t blue = BrightenChannel(pixel & 0xff, alpha);
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

// A plain ARGB32 copy of `source`; null when it could not be made.
SurfacePtr CopyAsArgb(cairo_surface_t* source) {
    SurfacePtr copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(source),
                                               cairo_image_surface_get_height(source)));
    ContextPtr cr(cairo_create(copy.get()));
    cairo_set_source_surface(cr.get(), source, 0, 0);
    // SOURCE replaces instead of blending, so the copy's pixels equal the source's, transparency
    // included.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Flushed so that pending drawing reaches the memory, which BrightenImage then reads directly.
    cairo_surface_flush(copy.get());
    return copy;
}

// `base` with `top` drawn over it at 0,0, as a new surface of base's size.
SurfacePtr Overlay(cairo_surface_t* base, cairo_surface_t* top) {
    SurfacePtr face = CopyAsArgb(base);
    if (!face) return nullptr;
    ContextPtr cr(cairo_create(face.get()));
    cairo_set_source_surface(cr.get(), top, 0, 0);
    cairo_paint(cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(face.get());
    return face;
}

}  // namespace

SurfacePtr BrightenImage(cairo_surface_t* image) {
    SurfacePtr copy = CopyAsArgb(image);
    if (!copy) return nullptr;
    unsigned char* data = cairo_image_surface_get_data(copy.get());
    const int stride = cairo_image_surface_get_stride(copy.get());
    const int width = cairo_image_surface_get_width(copy.get());
    const int height = cairo_image_surface_get_height(copy.get());
    for (int y = 0; y < height; ++y) {
        // Rows are stride bytes apart, and the stride can exceed width times four.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::transform(row, row + width, row, BrightenPixel);
    }
    // Tells cairo that the pixel memory changed behind its back.
    cairo_surface_mark_dirty(copy.get());
    return copy;
}

ButtonFaces ComposeButtonFaces(cairo_surface_t* background, cairo_surface_t* image) {
    ButtonFaces faces;
    SurfacePtr brightened = BrightenImage(image);
    if (!brightened) return faces;
    faces.normal = Overlay(background, image);
    faces.pressed = Overlay(background, image);
    faces.hover = Overlay(background, brightened.get());
    // All three or none, so a caller never gets a partial set.
    if (!faces.normal || !faces.pressed || !faces.hover) return {};
    return faces;
}

}  // namespace vesker
