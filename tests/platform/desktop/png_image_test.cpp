/*
 * Checks that the compiled-in PNG images load at their expected sizes as ARGB32 surfaces. Missing
 * paths and broken data give an empty result. EnsureAppResources runs first in each test, because
 * tests may run alone or in any order.
 */
#include "platform/desktop/png_image.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/app_resources.h"

namespace vesker {
namespace {

// Copies a resource's bytes out of the GBytes, then drops the reference. A failed lookup gives an
// empty vector, and the error is ignored.
std::vector<unsigned char> ResourceBytes(const char* path) {
    GBytes* bytes = g_resources_lookup_data(path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (bytes == nullptr) return {};
    gsize size = 0;
    const auto* data = static_cast<const unsigned char*>(g_bytes_get_data(bytes, &size));
    std::vector<unsigned char> copy(data, data + size);
    g_bytes_unref(bytes);
    return copy;
}

TEST(PngImage, CompiledInImagesLoadInTheirSizes) {
    EnsureAppResources();
    struct Expected {
        const char* path;
        int size;
    };
    // Both button images are 26 pixels square and the icon is 128.
    for (const Expected& image : {Expected{kCloseButtonResource, 26}, Expected{kMinimiseButtonResource, 26},
                                  Expected{kIconResource, 128}}) {
        SurfacePtr surface = LoadPngResource(image.path);
        ASSERT_TRUE(surface) << image.path;
        EXPECT_EQ(cairo_image_surface_get_format(surface.get()), CAIRO_FORMAT_ARGB32) << image.path;
        EXPECT_EQ(cairo_image_surface_get_width(surface.get()), image.size) << image.path;
        EXPECT_EQ(cairo_image_surface_get_height(surface.get()), image.size) << image.path;
    }
}

TEST(PngImage, MissingResourceGivesNoImage) {
    EnsureAppResources();
    EXPECT_FALSE(LoadPngResource("/vesker/updater/missing.png"));
    // An empty path is treated like any missing resource.
    EXPECT_FALSE(LoadPngResource(""));
}

TEST(PngImage, DataThatIsNoWholePngGivesNoImage) {
    EnsureAppResources();
    const std::vector<unsigned char> close = ResourceBytes(kCloseButtonResource);
    // More than 100 bytes, so that both the half and the 8-byte signature below are real cuts of
    // the file.
    ASSERT_GT(close.size(), 100u);
    const std::string text = "<html>not an image</html>";
    const std::vector<unsigned char> truncated(close.begin(), close.begin() + close.size() / 2);
    const std::vector<unsigned char> headerOnly(close.begin(), close.begin() + 8);

    EXPECT_FALSE(DecodePng({}));
    EXPECT_FALSE(DecodePng({reinterpret_cast<const unsigned char*>(text.data()), text.size()}));
    EXPECT_FALSE(DecodePng(truncated));
    EXPECT_FALSE(DecodePng(headerOnly));
    // The whole file decodes, so each failure above comes from the data alone.
    EXPECT_TRUE(DecodePng(close));
}

}  // namespace
}  // namespace vesker
