#pragma once

namespace vesker::platform {

// Opens the desktop's display for the window toolkit, once per process. False when no
// display is set or it cannot be opened; the updater then runs without a window.
bool OpenDesktopDisplay();

}  // namespace vesker::platform
