#pragma once

#include "platform/desktop/cairo_handles.h"

namespace vesker {

// The pictures a skin button shows, each the size of the button.
struct ButtonFaces {
    SurfacePtr normal;
    SurfacePtr pressed;
    SurfacePtr hover;
};

// A copy of `image` (any image surface) as ARGB32, each colour channel brightened to
// 1.05 · c + 0.05 (normalised, clamped to 1); alpha is kept.
SurfacePtr BrightenImage(cairo_surface_t* image);

// Composes the faces over `background`, an image surface of the button's size: normal and
// pressed are the image drawn at 0,0 in its own size, hover is the brightened image.
// Null faces when a surface could not be made.
ButtonFaces ComposeButtonFaces(cairo_surface_t* background, cairo_surface_t* image);

}  // namespace vesker
