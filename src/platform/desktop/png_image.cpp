/*
 * Decodes PNG bytes into cairo image surfaces, either from a caller's span or from the program's
 * registered resources. Cairo pulls the bytes through a callback that moves a cursor forward over
 * the span.
 */
#include "platform/desktop/png_image.h"

#include <gio/gio.h>

#include <cstring>

namespace vesker {

namespace {

struct ReadCursor {
    std::span<const unsigned char> rest;
};

cairo_status_t ReadFromSpan(void* closure, unsigned char* out, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    // Cairo asks for exact byte counts, so data that runs out mid-image fails the decode: with 10
    // bytes left, a request for 16 is an error.
    if (length > cursor->rest.size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, cursor->rest.data(), length);
    cursor->rest = cursor->rest.subspan(length);
    return CAIRO_STATUS_SUCCESS;
}

struct BytesDeleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

}  // namespace

SurfacePtr DecodePng(std::span<const unsigned char> data) {
    ReadCursor cursor{data};
    SurfacePtr surface(cairo_image_surface_create_from_png_stream(ReadFromSpan, &cursor));
    // On failure cairo returns an error surface rather than null, so the status decides.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

SurfacePtr LoadPngResource(const std::string& resourcePath) {
    std::unique_ptr<GBytes, BytesDeleter> bytes(
        g_resources_lookup_data(resourcePath.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    // Null when no registered resource has this path.
    if (!bytes) return nullptr;
    gsize size = 0;
    const auto* data = static_cast<const unsigned char*>(g_bytes_get_data(bytes.get(), &size));
    return DecodePng({data, size});
}

}  // namespace vesker
