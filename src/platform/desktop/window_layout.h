#pragma once

namespace vesker::platform {

// The updater window's fixed layout, in pixels.
struct WidgetPlace {
    int x;
    int y;
    int width;
    int height;
};

inline constexpr int kWindowWidth = 600;
inline constexpr int kWindowHeight = 400;
// The strip above the page: the window's own title bar, which drags the window.
inline constexpr int kTitleStripHeight = 33;
inline constexpr WidgetPlace kPageViewPlace{0, 33, 600, 368};
inline constexpr WidgetPlace kCloseButtonPlace{570, 0, 26, 26};
inline constexpr WidgetPlace kMinimiseButtonPlace{540, 0, 26, 26};

}  // namespace vesker::platform
