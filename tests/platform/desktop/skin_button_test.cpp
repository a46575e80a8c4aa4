/*
 * Tests the SkinButton widget inside a real GTK window, and skips every test when no display can
 * be opened. Show() places the button in a GtkFixed at x 570 over a background with two colours.
 * Synthetic crossing and button events go straight to the widget through gtk_widget_event, so the
 * real pointer plays no part. ReadBack() captures what the widget draws into a 26×26 surface.
 * ExpectedFaces() builds the faces separately, from the same PNG and the same background through
 * ComposeButtonFaces, and the drawn pixels must match them exactly. Each click the button reports
 * raises the fixture's clicks_ counter.
 */
#include "platform/desktop/skin_button.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/desktop/app_resources.h"
#include "platform/desktop/button_faces.h"
#include "platform/desktop/png_image.h"
#include "platform/desktop/surface_pixels.h"

namespace vesker {
namespace {

using test::PixelAt;
using test::Rgba;
using test::SamePixels;

// The button covers window x 570 to 595. The colour edge at 580 falls 10 columns into it, so
// column 0 lies on the left colour and column 25 on the right colour.
constexpr int kButtonX = 570;
constexpr int kButtonSize = 26;
// The window's background changes colour inside the button's area, so a background taken
// at the wrong place shows.
constexpr int kColourEdgeX = 580;
constexpr Rgba kLeftColour{31, 78, 156, 255};
constexpr Rgba kRightColour{200, 220, 240, 255};
constexpr Rgba kSentinel{255, 0, 255, 255};

// Cairo takes channels from 0 to 1, so each 0–255 value is divided by 255; for example, 156
// becomes about 0.612.
void SetColour(cairo_t* cr, Rgba colour) {
    cairo_set_source_rgba(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0);
}

// Paints in window coordinates over 600×400, the default size set in SetUp. The button uses this
// as its background painter, and ExpectedFaces uses it with a shift of −570, so both see the same
// strip.
void PaintWindowBackground(cairo_t* cr) {
    SetColour(cr, kLeftColour);
    cairo_rectangle(cr, 0, 0, kColourEdgeX, 400);
    cairo_fill(cr);
    SetColour(cr, kRightColour);
    cairo_rectangle(cr, kColourEdgeX, 0, 600 - kColourEdgeX, 400);
    cairo_fill(cr);
}

// Dispatches pending sources of the default context without blocking, and sleeps 2 ms when nothing
// was ready so the loop does not spin. After 5 seconds it gives up and returns false, so callers
// can ASSERT on the result.
bool IterateUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

// The default seat's pointer, attached to each synthetic event so the event carries a device.
GdkDevice* Pointer() { return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())); }

// Builds an enter or leave event at the button's centre (13,13) and delivers it directly. The
// window gets an extra reference because gdk_event_free releases the one the event holds.
void SendCrossing(GtkWidget* widget, GdkEventType type) {
    GdkEvent* event = gdk_event_new(type);
    event->crossing.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->crossing.send_event = TRUE;
    event->crossing.x = kButtonSize / 2;
    event->crossing.y = kButtonSize / 2;
    event->crossing.mode = GDK_CROSSING_NORMAL;
    event->crossing.detail = GDK_NOTIFY_ANCESTOR;
    gdk_event_set_device(event, Pointer());
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

// By default this is a left-button (1) event at the horizontal centre, 13. A test can set x
// outside the 26-pixel width to release beside the button.
struct ButtonEvent {
    GdkEventType type;
    guint button = 1;
    double x = kButtonSize / 2;
};

// Delivered in the same way as SendCrossing. Only type, button and x vary; y stays at the centre.
void SendButton(GtkWidget* widget, ButtonEvent what) {
    GdkEvent* event = gdk_event_new(what.type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->button.send_event = TRUE;
    event->button.button = what.button;
    event->button.x = what.x;
    event->button.y = kButtonSize / 2;
    gdk_event_set_device(event, Pointer());
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

// What the button draws, over a surface first filled with `fill`.
SurfacePtr ReadBack(GtkWidget* widget, Rgba fill = {0, 0, 0, 0}) {
    // Each call uses a fresh surface, so an earlier face cannot show through. A fill other than
    // transparent reveals whether the widget painted anything at all.
    SurfacePtr surface = test::FilledSurface(kButtonSize, kButtonSize, fill);
    ContextPtr cr(cairo_create(surface.get()));
    gtk_widget_draw(widget, cr.get());
    // Flushing makes cairo finish its drawing before SamePixels or PixelAt read the raw data.
    cairo_surface_flush(surface.get());
    return surface;
}

// The faces composed straight from the image and the window's background at the button's place.
ButtonFaces ExpectedFaces(const char* resourcePath) {
    // Starts transparent, then receives the window background shifted by −kButtonX, so its column
    // 0 is window x 570, where the button sits.
    SurfacePtr background = test::FilledSurface(kButtonSize, kButtonSize, {0, 0, 0, 0});
    ContextPtr cr(cairo_create(background.get()));
    cairo_translate(cr.get(), -kButtonX, 0);
    PaintWindowBackground(cr.get());
    SurfacePtr image = LoadPngResource(resourcePath);
    // The expected faces are composed independently of the widget, so the widget must reproduce
    // them pixel for pixel.
    return ComposeButtonFaces(background.get(), image.get());
}

class SkinButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // When the skip happens, window_ stays null and TearDown destroys nothing.
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display can be opened";
        EnsureAppResources();
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(window_), 600, 400);
        fixed_ = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(window_), fixed_);
    }

    void TearDown() override {
        // Destroying the toplevel also takes down fixed_ and the button widget inside it.
        if (window_ != nullptr) gtk_widget_destroy(window_);
    }

    // Puts the button at the close button's place on the title strip and shows the window.
    void Show(SkinButton& button) {
        // The same painter that ExpectedFaces uses, so any difference in background placement
        // shows in the comparison.
        button.SetBackgroundPainter(PaintWindowBackground);
        button.SetClickHandler([this] { ++clicks_; });
        gtk_widget_set_size_request(button.Widget(), kButtonSize, kButtonSize);
        gtk_fixed_put(GTK_FIXED(fixed_), button.Widget(), kButtonX, 0);
        gtk_widget_show_all(window_);
        // Events and drawing need the widget's GdkWindow, which exists only once the widget is
        // realized and mapped.
        ASSERT_TRUE(IterateUntil([&] { return gtk_widget_get_mapped(button.Widget()) != FALSE; }));
    }

    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    int clicks_ = 0;
};

TEST_F(SkinButtonTest, ShowsNormalHoverAndPressedFacesOverTheWindowBackground) {
    SkinButton button;
    ASSERT_TRUE(button.LoadPng(kCloseButtonResource));
    Show(button);
    const ButtonFaces expected = ExpectedFaces(kCloseButtonResource);
    // If the hover and normal faces were identical, the face checks below could pass with the
    // wrong face drawn.
    ASSERT_FALSE(SamePixels(expected.hover.get(), expected.normal.get()));
    GtkWidget* widget = button.Widget();

    // Nothing has been sent yet, so the first draw must show the normal face.
    SurfacePtr normal = ReadBack(widget);
    EXPECT_EQ(button.CurrentFace(), SkinButton::Face::Normal);
    EXPECT_TRUE(SamePixels(normal.get(), expected.normal.get()));
    test::SaveScreenshot(normal.get(), "skin_button_normal.png");
    // The badge's transparent corners show the window's background at the button's place.
    EXPECT_EQ(PixelAt(normal.get(), 0, 0).b, kLeftColour.b);
    EXPECT_EQ(PixelAt(normal.get(), kButtonSize - 1, 0).b, kRightColour.b);

    SendCrossing(widget, GDK_ENTER_NOTIFY);
    SurfacePtr hover = ReadBack(widget);
    EXPECT_EQ(button.CurrentFace(), SkinButton::Face::Hover);
    EXPECT_TRUE(SamePixels(hover.get(), expected.hover.get()));
    test::SaveScreenshot(hover.get(), "skin_button_hover.png");

    // A press while hovered switches the button to the pressed face.
    SendButton(widget, {GDK_BUTTON_PRESS});
    SurfacePtr pressed = ReadBack(widget);
    EXPECT_EQ(button.CurrentFace(), SkinButton::Face::Pressed);
    EXPECT_TRUE(SamePixels(pressed.get(), expected.pressed.get()));
    test::SaveScreenshot(pressed.get(), "skin_button_pressed.png");

    // Releasing over the button goes back to hover, not normal, because the pointer is still
    // inside.
    SendButton(widget, {GDK_BUTTON_RELEASE});
    // The widget is drawn as in the other steps before its face is read, although these pixels are
    // not compared.
    ReadBack(widget);
    EXPECT_EQ(button.CurrentFace(), SkinButton::Face::Hover);

    SendCrossing(widget, GDK_LEAVE_NOTIFY);
    SurfacePtr left = ReadBack(widget);
    EXPECT_EQ(button.CurrentFace(), SkinButton::Face::Normal);
    EXPECT_TRUE(SamePixels(left.get(), expected.normal.get()));
}

// A press is left without its release, then the window is hidden and shown again. The button must
// come back in its normal face, not pressed or hovered.
TEST_F(SkinButtonTest, ComesBackPlainAfterTheWindowWasHiddenUnderThePointer) {
    SkinButton button;
    ASSERT_TRUE(button.LoadPng(kMinimiseButtonResource));
    Show(button);
    SendCrossing(button.Widget(), GDK_ENTER_NOTIFY);
    SendButton(button.Widget(), {GDK_BUTTON_PRESS});

    gtk_widget_hide(window_);
    gtk_widget_show(window_);
    ASSERT_TRUE(IterateUntil([&] { return gtk_widget_get_mapped(button.Widget()) != FALSE; }));

    SurfacePtr shown = ReadBack(button.Widget());
    EXPECT_EQ(button.CurrentFace(), SkinButton::Face::Normal);
    EXPECT_TRUE(SamePixels(shown.get(), ExpectedFaces(kMinimiseButtonResource).normal.get()));
}

// One scenario: a label for failure output, the events sent in order, and the number of clicks
// expected.
struct ClickCase {
    const char* name;
    std::vector<ButtonEvent> events;
    int clicks;
};

TEST_F(SkinButtonTest, CountsClicksOfTheLeftButtonReleasedOverIt) {
    // GTK reports a double click as press, release, press, 2BUTTON_PRESS, release. An expected
    // count of 2 means the extra 2BUTTON and 3BUTTON events add no click of their own. A release
    // at x 26 + 14 = 40 lies outside the 26-pixel button, and button 3 is the right button;
    // neither counts.
    const ClickCase cases[] = {
        {"single click", {{GDK_BUTTON_PRESS}, {GDK_BUTTON_RELEASE}}, 1},
        {"double click",
         {{GDK_BUTTON_PRESS}, {GDK_BUTTON_RELEASE}, {GDK_BUTTON_PRESS}, {GDK_2BUTTON_PRESS}, {GDK_BUTTON_RELEASE}},
         2},
        {"triple click",
         {{GDK_BUTTON_PRESS}, {GDK_BUTTON_RELEASE}, {GDK_BUTTON_PRESS}, {GDK_2BUTTON_PRESS}, {GDK_BUTTON_RELEASE},
          {GDK_BUTTON_PRESS}, {GDK_3BUTTON_PRESS}, {GDK_BUTTON_RELEASE}},
         3},
        {"released beside the button", {{GDK_BUTTON_PRESS}, {GDK_BUTTON_RELEASE, 1, kButtonSize + 14.0}}, 0},
        {"right button", {{GDK_BUTTON_PRESS, 3}, {GDK_BUTTON_RELEASE, 3}}, 0},
        {"release without press", {{GDK_BUTTON_RELEASE}}, 0},
    };
    SkinButton button;
    ASSERT_TRUE(button.LoadPng(kCloseButtonResource));
    Show(button);
    for (const ClickCase& c : cases) {
        // The same button serves every case and only the counter is reset, so each case starts
        // from the state the previous one left.
        clicks_ = 0;
        for (const ButtonEvent& event : c.events) SendButton(button.Widget(), event);
        EXPECT_EQ(clicks_, c.clicks) << c.name;
    }
}

TEST_F(SkinButtonTest, WithoutItsImageDrawsNothingButStillClicks) {
    SkinButton button;
    ASSERT_TRUE(button.LoadPng(kCloseButtonResource));
    Show(button);
    ReadBack(button.Widget());
    ASSERT_EQ(button.CurrentFace(), SkinButton::Face::Normal);

    // A failed load replaces the image drawn before.
    EXPECT_FALSE(button.LoadPng("/vesker/updater/missing.png"));
    SendCrossing(button.Widget(), GDK_ENTER_NOTIFY);
    // Filled with kSentinel beforehand, so the surface can equal a plain sentinel surface only if
    // the widget painted nothing.
    SurfacePtr drawn = ReadBack(button.Widget(), kSentinel);
    EXPECT_TRUE(SamePixels(drawn.get(), test::FilledSurface(kButtonSize, kButtonSize, kSentinel).get()));
    EXPECT_EQ(button.CurrentFace(), SkinButton::Face::None);

    SendButton(button.Widget(), {GDK_BUTTON_PRESS});
    SendButton(button.Widget(), {GDK_BUTTON_RELEASE});
    EXPECT_EQ(clicks_, 1);
}

// The click handler destroys the SkinButton while the button is still handling its own release.
TEST_F(SkinButtonTest, ClickHandlerMayTakeTheButtonAway) {
    auto button = std::make_unique<SkinButton>();
    ASSERT_TRUE(button->LoadPng(kCloseButtonResource));
    Show(*button);
    GtkWidget* widget = button->Widget();
    // The extra reference keeps the GtkWidget alive after the SkinButton is gone, so its parent
    // can still be checked.
    g_object_ref(widget);
    button->SetClickHandler([&] { button.reset(); });

    SendButton(widget, {GDK_BUTTON_PRESS});
    SendButton(widget, {GDK_BUTTON_RELEASE});
    EXPECT_EQ(button, nullptr);
    // A null parent shows that destroying the SkinButton took its widget out of fixed_.
    EXPECT_EQ(gtk_widget_get_parent(widget), nullptr);
    g_object_unref(widget);
}

}  // namespace
}  // namespace vesker
