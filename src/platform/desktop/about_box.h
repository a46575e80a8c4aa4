#pragma once

#include <gtk/gtk.h>

namespace vesker::platform {

// The About box: the icon, the name with its version and an OK button. Modal to `parent`,
// and closes itself; returns at once.
void ShowAboutBox(GtkWindow* parent, GdkPixbuf* icon);

}  // namespace vesker::platform
