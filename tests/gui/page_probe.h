#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace vesker::test {

// Runs `script` in the page's own world and returns its value as text; "" when it failed.
// The main loop runs meanwhile.
std::string EvaluateInPage(WebKitWebView* view, const std::string& script);

// Runs the main loop until the page's document title is `title`; false after `timeoutMs`.
bool WaitForPageTitle(WebKitWebView* view, const std::string& title, unsigned timeoutMs = 15000);

bool IsMapped(GtkWindow* window);

// A click at x,y of the window (left button unless told), made by the display server as a
// user's would be.
void ClickWindowAt(GtkWindow* window, int x, int y, unsigned button = 1);

// A pointer click, as ClickWindowAt, on the centre of the page's first element that matches
// the CSS `selector`; false when no such element shows.
bool ClickPageElement(GtkWindow* window, WebKitWebView* view, const std::string& selector);

// Saves what the mapped window shows into $VESKER_SCREENSHOT_DIR/<name>.png (nothing when
// that variable is unset). The main loop runs a moment first so the page is painted.
void SaveWindowPicture(GtkWindow* window, const std::string& name);

}  // namespace vesker::test
