#pragma once

typedef struct _cairo cairo_t;

namespace obrix::platform {

class View;

// The one drawing of a view tree, shared by the pictures of the screen and the desktop window: white
// under everything, then the view with its subviews as they show at this moment, in the view's own
// coordinates (its frame's origin is not applied).
void paintViewTree(cairo_t* cairo, const View& root);

}  // namespace obrix::platform
