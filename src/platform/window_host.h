#pragma once

#include <string>

namespace vesker::platform {

// What the user does to the window itself; delivered on the main loop.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void OnCloseButton() = 0;
    virtual void OnMinimiseButton() = 0;
    // The window manager asked the window to close (Alt+F4, the task bar…).
    virtual void OnWindowClose() = 0;
};

// The updater's one window. It is never visible before Show is asked for.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual void SetEventSink(WindowEvents* sink) = 0;
    // The window's title, as the desktop shows it in task lists (UTF-8).
    virtual void SetTitle(const std::string& title) = 0;
    // Shows the window, raises it and gives it the focus.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Minimise() = 0;
    // Takes the window away for good, before the process ends.
    virtual void Close() = 0;
};

}  // namespace vesker::platform
