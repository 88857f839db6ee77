#pragma once

#include <memory>

namespace obrix {

namespace platform {
class View;
}

// The chooser's slide-in over the merchant's view. Main thread only.
class ChooserPresentation {
public:
    // The chooser's view, made as large as the merchant's view so that its slide ends where that view ends,
    // goes on top of it just below its bottom edge and slides up in 0.3 seconds until its top edge is at
    // the middle of the merchant's view.
    static void slideIn(const std::shared_ptr<platform::View>& chooserView,
                        const std::shared_ptr<platform::View>& merchantView);
};

}  // namespace obrix
