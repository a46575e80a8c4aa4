#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

namespace vesker {

// An image button of the title strip: a PNG with alpha over what the window shows beneath
// it, brightened while the pointer rests on it. Its three faces are composed once, at the
// first draw; afterwards each draw is one copy of a face.
class SkinButton {
public:
    // Makes the widget (it takes pointer events; size set by the parent).
    SkinButton();
    // Releases the widget and the faces.
    ~SkinButton();
    SkinButton(const SkinButton&) = delete;
    SkinButton& operator=(const SkinButton&) = delete;

    // Loads the PNG from the app's resources (EnsureAppResources() first). False, and the
    // button draws nothing, when it is missing or not a PNG.
    bool LoadPng(const std::string& resourcePath);
    // Paints what the window shows beneath its children, in the window's coordinates;
    // the faces are composed over it at the first draw, and never rebuilt.
    void SetBackgroundPainter(std::function<void(cairo_t*)> painter);
    void SetClickHandler(std::function<void()> onClick);
    GtkWidget* Widget() const;

    enum class Face { None, Normal, Pressed, Hover };
    // The face painted last.
    Face CurrentFace() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vesker
