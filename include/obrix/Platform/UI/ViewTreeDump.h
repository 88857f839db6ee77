#pragma once

#include <memory>
#include <string>

namespace obrix::platform {

class View;

// The tree under a view (a window: the whole screen), one line a view, two blanks of indent a level:
//   Label frame={{0, 0}, {100, 20}} hidden alpha=0.5 text="Credit Card" controller=...
// "hidden" and "alpha" appear when not the defaults; then the view's own details (texts, images, states) and
// the controller that owns the view. For tests, demo logs and debugging.
std::string viewTreeDescription(const std::shared_ptr<View>& root);

}  // namespace obrix::platform
