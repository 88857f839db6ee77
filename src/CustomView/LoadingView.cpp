/*
 * Builds a dimming overlay with a centred spinner inside another controller's view, then shows,
 * hides or removes it. The constructor does all the layout; startAnimate and stopAnimate only
 * switch the spinner and the hidden flag. After clearResources has detached both views, no method
 * here puts them back.
 */
#include "CustomView/LoadingView.h"

#include <obrix/Platform/UI/Color.h>

#include "Platform/Dispatch/MainThread.h"

namespace obrix {

using platform::Rect;

LoadingView::LoadingView(std::shared_ptr<platform::ViewController> viewController)
    : baseViewController_(std::move(viewController)) {
    auto overlay = view();
    auto base = baseViewController_ ? baseViewController_->view() : nullptr;
    const Rect baseFrame = base ? base->frame() : Rect();
    // Only the base's size is taken, as a subview is placed in its parent's own coordinates: a
    // base at (0, 64) sized 320 by 504 gives (0, 0, 320, 504).
    overlay->setFrame(Rect(0, 0, baseFrame.width(), baseFrame.height()));
    overlay->setBackgroundColor(platform::Color::colorWithRed(0, 0, 0, 0.5));
    // Covers its base view at any size, the spinner staying in the middle.
    overlay->setAutoresizingMask(platform::ViewAutoresizingFlexibleWidth | platform::ViewAutoresizingFlexibleHeight);
    if (base) base->addSubview(overlay);

    indicator_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyleWhite);
    indicator_->setFrame(Rect(0, 0, 40, 40));
    // Right only because the overlay's origin is (0, 0): its centre in the base view is then also
    // its own middle.
    indicator_->setCenter(overlay->center());
    indicator_->setAutoresizingMask(
        platform::ViewAutoresizingFlexibleLeftMargin | platform::ViewAutoresizingFlexibleRightMargin |
        platform::ViewAutoresizingFlexibleTopMargin | platform::ViewAutoresizingFlexibleBottomMargin);
    overlay->addSubview(indicator_);
}

void LoadingView::startAnimate() {
    platform::requireMainThread();
    if (!indicator_) return;
    indicator_->startAnimating();
    view()->setHidden(false);
}

void LoadingView::stopAnimate() {
    platform::requireMainThread();
    if (!indicator_) return;
    indicator_->stopAnimating();
    view()->setHidden(true);
}

void LoadingView::clearResources() {
    platform::requireMainThread();
    if (!indicator_) return;
    indicator_->removeFromSuperview();
    view()->removeFromSuperview();
}

}  // namespace obrix
