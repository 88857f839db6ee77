#pragma once

#include <memory>

#include <obrix/Platform/UI/ViewController.h>

#include "Platform/UI/ActivityIndicatorView.h"

namespace obrix {

// The loading overlay: dims a screen with black at alpha 0.5 and shows a small white spinner in its middle
// while a wait lasts. Made over its base screen, above all of that screen's subviews; the base screen's
// view holds only the overlay's view, and the overlay is never a child of the base screen. One overlay per
// wait. Main thread only.
class LoadingView : public platform::ViewController {
public:
    // Lays the overlay over the base screen's whole view at once, spinner stopped (and so hidden). Without a
    // base screen the overlay's view has zero size and lies in no view.
    explicit LoadingView(std::shared_ptr<platform::ViewController> viewController);

    // Starts the spinner and shows the overlay; nothing without a spinner.
    void startAnimate();
    // Stops the spinner and hides the overlay, which stays in the base view; nothing without a spinner.
    void stopAnimate();
    // Takes the spinner out of the overlay and the overlay out of the base view; nothing without a spinner.
    void clearResources();

    const std::shared_ptr<platform::ViewController>& baseViewController() const { return baseViewController_; }
    void setBaseViewController(std::shared_ptr<platform::ViewController> controller) {
        baseViewController_ = std::move(controller);
    }
    const std::shared_ptr<platform::ActivityIndicatorView>& indicator() const { return indicator_; }
    void setIndicator(std::shared_ptr<platform::ActivityIndicatorView> indicator) { indicator_ = std::move(indicator); }

private:
    std::shared_ptr<platform::ViewController> baseViewController_;
    std::shared_ptr<platform::ActivityIndicatorView> indicator_;
};

}  // namespace obrix
