#pragma once

#include <string>

#include <gtk/gtk.h>

#include <obrix/Platform/UI/Geometry.h>

namespace obrix::platform::web {

// A payer's input as the toolkit's own events to the engine's widget: a tap (motion, button press and
// release) at a point in its coordinates, and keystrokes (press and release per character, "\n" as Return)
// to whatever the page has focused. Nothing while the widget has no window.
void tapAtPoint(GtkWidget* widget, Point point);
void typeText(GtkWidget* widget, const std::string& text);

}  // namespace obrix::platform::web
