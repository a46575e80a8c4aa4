/*
 * Checks ComposeButtonFaces against straight-alpha arithmetic computed here. The normal face is
 * the image drawn over the background. The hover face is the same with the image brightened. The
 * pressed face matches the normal face pixel for pixel.
 */
#include "platform/desktop/button_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>

#include "platform/desktop/surface_pixels.h"

namespace vesker {
namespace {

using test::FilledSurface;
using test::PixelAt;
using test::Rgba;
using test::SetPixel;

// Opaque, so every composed pixel must also come out with alpha 255.
constexpr Rgba kBackground{40, 90, 160, 255};

// Straight-alpha arithmetic, independent of any premultiplied storage.
double Brighten(int channel) { return std::min(255.0, 1.05 * channel + 0.05 * 255); }
// Straight-alpha "over". For example, white at alpha 128 over red 40 gives 255·128/255 +
// 40·(1−128/255) ≈ 147.9.
double Over(double channel, int alpha, int below) { return channel * alpha / 255.0 + below * (1 - alpha / 255.0); }

struct PixelCase {
    const char* name;
    Rgba image;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const PixelCase& c, std::ostream* out) { *out << c.name; }

const PixelCase kPixelCases[] = {
    {"opaque red", {224, 70, 60, 255}},
    {"opaque white, clamped", {255, 255, 255, 255}},
    {"half-transparent white edge", {255, 255, 255, 128}},
    {"half-transparent red edge", {224, 70, 60, 128}},
    {"faint green", {20, 200, 100, 40}},
    {"dark, mostly opaque", {10, 5, 0, 230}},
};

// One unit of tolerance absorbs rounding in the surfaces' premultiplied storage.
void ExpectNear(Rgba actual, double r, double g, double b, const char* name) {
    EXPECT_NEAR(actual.r, r, 1.0) << name;
    EXPECT_NEAR(actual.g, g, 1.0) << name;
    EXPECT_NEAR(actual.b, b, 1.0) << name;
    EXPECT_EQ(actual.a, 255) << name;
}

class ButtonFacesTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(ButtonFacesTest, FacesAreTheImageOverTheBackgroundAndHoverIsBrightened) {
    const PixelCase& c = GetParam();
    SurfacePtr background = FilledSurface(4, 4, kBackground);
    SurfacePtr image = FilledSurface(4, 4, {0, 0, 0, 0});
    SetPixel(image.get(), 1, 2, c.image);

    ButtonFaces faces = ComposeButtonFaces(background.get(), image.get());
    ASSERT_TRUE(faces.normal && faces.pressed && faces.hover);

    ExpectNear(PixelAt(faces.normal.get(), 1, 2), Over(c.image.r, c.image.a, kBackground.r),
               Over(c.image.g, c.image.a, kBackground.g), Over(c.image.b, c.image.a, kBackground.b), c.name);
    ExpectNear(PixelAt(faces.hover.get(), 1, 2), Over(Brighten(c.image.r), c.image.a, kBackground.r),
               Over(Brighten(c.image.g), c.image.a, kBackground.g),
               Over(Brighten(c.image.b), c.image.a, kBackground.b), c.name);
    EXPECT_TRUE(test::SamePixels(faces.pressed.get(), faces.normal.get()));
}

INSTANTIATE_TEST_SUITE_P(Pixels, ButtonFacesTest, ::testing::ValuesIn(kPixelCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // gtest names take only letters, digits and underscores, so "opaque
                             // white, clamped" becomes "opaque_white__clamped".
                             std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                             return name;
                         });

// The background has one distinct pixel at (2,1). Seeing it unchanged in the hover face too shows
// that hover brightens only the image, not the background.
TEST(ButtonFaces, TransparentImagePixelsShowTheBackgroundInEveryFace) {
    SurfacePtr background = FilledSurface(3, 3, {200, 10, 30, 255});
    SetPixel(background.get(), 2, 1, {5, 250, 6, 255});
    SurfacePtr image = FilledSurface(3, 3, {0, 0, 0, 0});
    SetPixel(image.get(), 0, 0, {255, 255, 255, 255});

    ButtonFaces faces = ComposeButtonFaces(background.get(), image.get());
    for (cairo_surface_t* face : {faces.normal.get(), faces.pressed.get(), faces.hover.get()}) {
        ASSERT_NE(face, nullptr);
        const Rgba beneath = PixelAt(face, 2, 1);
        EXPECT_EQ(beneath.r, 5);
        EXPECT_EQ(beneath.g, 250);
        EXPECT_EQ(beneath.b, 6);
        EXPECT_EQ(PixelAt(face, 1, 1).r, 200);
    }
}

TEST(ButtonFaces, ImageWithoutAlphaChannelIsBrightenedAndCoversTheBackground) {
    SurfacePtr background = FilledSurface(2, 2, kBackground);
    // RGB24 has no alpha, so every pixel counts as opaque.
    SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2));
    {
        // The inner block ends this context before the surface is composed.
        ContextPtr cr(cairo_create(image.get()));
        cairo_set_source_rgb(cr.get(), 100 / 255.0, 0, 1);
        cairo_paint(cr.get());
    }
    ButtonFaces faces = ComposeButtonFaces(background.get(), image.get());
    ASSERT_TRUE(faces.hover);
    // Brighten(100) = 117.75 and Brighten(0) = 12.75, while blue stays 255 at the clamp. The
    // normal face shows the image exactly, with no background blended in.
    ExpectNear(PixelAt(faces.hover.get(), 1, 1), Brighten(100), Brighten(0), 255, "RGB24");
    ExpectNear(PixelAt(faces.normal.get(), 1, 1), 100, 0, 255, "RGB24");
}

}  // namespace
}  // namespace vesker
