#pragma once

#include <span>
#include <string>

#include "platform/desktop/cairo_handles.h"

namespace vesker {

// Decodes PNG data into an image surface; null when the data is not a whole PNG.
SurfacePtr DecodePng(std::span<const unsigned char> data);

// Decodes the PNG stored under `resourcePath` in the program's resources; null when there
// is no such resource or it is not a PNG.
SurfacePtr LoadPngResource(const std::string& resourcePath);

}  // namespace vesker
