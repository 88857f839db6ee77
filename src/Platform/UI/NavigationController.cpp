/*
 * Keeps a stack of screens, the last one on top, and shows the top screen's view in a content view
 * below the bar. Stack changes first end a running transition, then update the stack and call
 * transition(), which either settles the change at once or stores its ending in finish_, run by a
 * main queue timer or by the next stack change. Screens that leave stay child controllers until
 * they are settled. Callbacks in waiting_ run when no ending is pending. bar_ and content_ exist
 * only once the view is loaded, so the code checks for them.
 */
#include "Platform/UI/NavigationController.h"

#include <algorithm>
#include <chrono>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/StoryboardSegue.h"

namespace obrix::platform {

namespace {

constexpr std::chrono::milliseconds transitionDuration(300);

// The navigation controller's own view: the bar on top, the top screen's view below it.
class NavigationView : public View {
public:
    NavigationView(Rect frame, std::shared_ptr<NavigationBar> bar, std::shared_ptr<View> content, const bool& barHidden)
        : View(frame), bar_(std::move(bar)), content_(std::move(content)), barHidden_(barHidden) {}
    void layoutSubviews() override {
        const double width = frame().width();
        // At a height of 667 the content gets 603 points below a visible bar and all 667 when the
        // bar is hidden.
        const double barHeight = barHidden_ ? 0 : NavigationBar::kHeight;
        bar_->setFrame(Rect(0, 0, width, NavigationBar::kHeight));
        bar_->setHidden(barHidden_);
        content_->setFrame(Rect(0, barHeight, width, std::max(0.0, frame().height() - barHeight)));
    }

private:
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<View> content_;
    // Refers to the controller's own flag, so a change needs only a new layout to show. The flag
    // must outlive every layout of this view.
    const bool& barHidden_;
};

// Holds the top screen's view at its own size.
class ContentView : public View {
public:
    using View::View;
    void layoutSubviews() override {
        // During a transition both screens are subviews here, and both are sized to fill.
        for (const auto& subview : subviews()) subview->setFrame(bounds());
    }
};

}  // namespace

NavigationController::NavigationController() = default;

NavigationController::NavigationController(const std::shared_ptr<ViewController>& rootViewController) {
    if (!rootViewController) return;
    addChildViewController(rootViewController);
    // The first screen joins the stack without a transition; viewDidLoad puts its view in place.
    stack_.push_back(rootViewController);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::rootViewController() const {
    return stack_.empty() ? nullptr : stack_.front();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    // A screen presented over the top one counts as the visible one.
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    // The bar is created in loadView, so asking for it loads the view.
    loadViewIfNeeded();
    return bar_;
}

void NavigationController::setNavigationBarHidden(bool hidden) {
    barHidden_ = hidden;
    // Before the view is loaded only the flag is stored, and the first layout picks it up.
    if (auto root = viewIfLoaded()) {
        root->setNeedsLayout();
        root->layoutIfNeeded();
    }
}

void NavigationController::loadView() {
    const Rect frame(0, 0, 375, 667);
    bar_ = std::make_shared<NavigationBar>(Rect(0, 0, frame.width(), NavigationBar::kHeight));
    content_ = std::make_shared<ContentView>(Rect(0, NavigationBar::kHeight, frame.width(),
                                                  frame.height() - NavigationBar::kHeight));
    auto root = std::make_shared<NavigationView>(frame, bar_, content_, barHidden_);
    root->addSubview(content_);
    // Added after the content, so the bar lies above it.
    root->addSubview(bar_);
    // The controller owns the bar and through it this action; a strong reference would form a
    // cycle that keeps both alive.
    std::weak_ptr<NavigationController> weak = sharedAs<NavigationController>();
    bar_->backButton()->addTarget(std::weak_ptr<void>(), [weak](const std::shared_ptr<Object>& sender) {
        if (auto self = weak.lock()) self->backTapped(sender);
    }, ControlEventTouchUpInside);
    setView(root);
    updateBar();
}

void NavigationController::viewDidLoad() { installTopView(); }

void NavigationController::viewWillAppear(bool) {
    // The stack may have changed while off screen: the top screen's view goes in before it appears.
    if (!finish_) installTopView();
    updateBar();
}

void NavigationController::installTopView() {
    if (!content_) return;
    auto top = topViewController();
    auto topView = top ? top->view() : nullptr;
    // A copy, because removing a view changes the list being walked.
    auto subviews = content_->subviews();
    for (const auto& subview : subviews)
        if (subview != topView) subview->removeFromSuperview();
    // A view already in place is left alone, so calling this repeatedly does no harm.
    if (topView && topView->superview() != content_) {
        topView->setFrame(content_->bounds());
        content_->addSubview(topView);
    }
}

void NavigationController::updateBar() {
    if (!bar_) return;
    auto top = topViewController();
    auto item = top ? top->navigationItem() : nullptr;
    // The item's title comes first, then the screen's own title; with neither the label has no
    // text.
    bar_->titleLabel()->setText(item && item->title() ? item->title() : top ? top->title() : std::nullopt);
    // Even the root screen shows the button if its item brings a back action, but hidesBackButton
    // overrides both reasons to show it.
    const bool showBack = item && !item->hidesBackButton() && (stack_.size() > 1 || item->backAction());
    bar_->backButton()->setHidden(!showBack);
    if (item) bar_->backButton()->setTitle(item->backButtonTitle(), ControlStateNormal);
}

void NavigationController::backTapped(const std::shared_ptr<Object>& sender) {
    auto top = topViewController();
    if (!top) return;
    if (auto item = top->navigationItem(); item->backAction()) {
        // The action replaces the pop. It is copied first, so it stays alive even if it changes
        // the item while running.
        auto action = item->backAction();
        action(sender);
        return;
    }
    popViewControllerAnimated(true);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
    if (!controller || controller.get() == this) return;
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    // A screen that is currently presented is refused, like a null one, this controller itself or
    // one already on the stack; the call then has no effect.
    if (controller->presentingViewController()) return;
    // Frees finish_ for the new transition. The top screen is read only afterwards, since waiting
    // callbacks run here and may change the stack.
    finishTransition();
    auto from = topViewController();
    addChildViewController(controller);
    stack_.push_back(controller);
    transition(from, controller, animated, {}, true);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) return nullptr;
    auto popped = popToViewController(stack_[stack_.size() - 2], animated);
    // Only the former top left the stack, so the last entry is the popped screen; null means there
    // was nothing to pop.
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    // A screen that is not on the stack, or is already on top, leaves everything as it is.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    finishTransition();
    auto from = topViewController();
    // Listed from the bottom up: popping A, B, C, D to B gives C, D.
    std::vector<std::shared_ptr<ViewController>> leaving(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    // The leaving screens hear of the move now but are removed from their parent only when the
    // change is settled.
    for (const auto& c : leaving) c->willMoveToParentViewController(nullptr);
    transition(from, controller, animated, leaving, false);
    return leaving;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers,
                                              bool animated) {
    finishTransition();
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> next;
    // Nulls, this controller and repeats are dropped; the first occurrence keeps its place.
    for (const auto& c : controllers)
        if (c && c.get() != this && std::find(next.begin(), next.end(), c) == next.end()) next.push_back(c);
    std::vector<std::shared_ptr<ViewController>> leaving;
    for (const auto& c : stack_)
        if (std::find(next.begin(), next.end(), c) == next.end()) leaving.push_back(c);
    for (const auto& c : leaving) c->willMoveToParentViewController(nullptr);
    std::vector<std::shared_ptr<ViewController>> added;
    for (const auto& c : next) {
        // Screens that stay are children already. Going from A, B to B, C makes A leave, keeps B
        // untouched and adds C.
        if (c->parentViewController().get() == this) continue;
        addChildViewController(c);
        added.push_back(c);
    }
    stack_ = next;
    transition(from, topViewController(), animated, leaving, false);
    // The call above is not marked as a push, so it sends no such message itself and each added
    // screen gets it here once.
    for (const auto& c : added) c->didMoveToParentViewController(sharedAs<NavigationController>());
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> leaving, bool pushing) {
    auto self = sharedAs<NavigationController>();
    updateBar();
    // Holds the controller strongly, so it lives until the change is settled. The parent check
    // skips a screen that has meanwhile been moved to another parent or removed.
    auto done = [self, to, leaving, pushing] {
        for (const auto& c : leaving)
            if (c->parentViewController() == self) c->removeFromParentViewController();
        if (pushing && to) to->didMoveToParentViewController(self);
    };
    auto window = content_ ? content_->window() : nullptr;
    const auto state = appearanceState();
    const bool onScreen = state == AppearanceState::Appeared && window && !window->isHidden();
    // With nothing to animate, the change is settled in this call: off screen, with the same
    // screen on top, or with an empty stack.
    if (!onScreen || from == to || !to) {
        // No transition of the screens' own off screen or during the navigation controller's own.
        if (state == AppearanceState::Disappearing) {
            // On its way out the navigation controller keeps showing what it showed; the screens that left
            // end their disappearance with it.
            leavingWhileHidden_.insert(leavingWhileHidden_.end(), leaving.begin(), leaving.end());
            if (pushing && to) to->didMoveToParentViewController(self);
        } else {
            if (state == AppearanceState::Appearing) {
                // The old screen may have begun to appear along with this controller, so its
                // disappearance is begun and ended at once. The new one is only begun here.
                if (from && from != to && from->appearanceState() != AppearanceState::Disappeared) {
                    from->beginAppearanceTransition(false, false);
                    from->endAppearanceTransition();
                }
                installTopView();
                if (to) to->beginAppearanceTransition(true, animated);
            } else if (content_) {
                // Uses the view only if it is loaded, so that a change off screen does not force
                // loading; viewWillAppear installs it later.
                auto topView = to ? to->viewIfLoaded() : nullptr;
                auto subviews = content_->subviews();
                for (const auto& subview : subviews)
                    if (subview != topView) subview->removeFromSuperview();
            }
            done();
        }
        // Queued even without a transition, so callbacks waiting for the end still run.
        MainQueue::async([self] { self->runWaiting(); });
        return;
    }

    auto toView = to->view();
    // Sized before the appearance callbacks, so the screen sees its final bounds in them.
    toView->setFrame(content_->bounds());
    if (from) from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);
    if (pushing)
        content_->addSubview(toView);
    else
        content_->insertSubview(toView, 0);  // under the screen that leaves
    // This ending and the controller own each other until it runs, which the timer below brings
    // about at the latest. The superview check leaves alone a view that was moved elsewhere
    // meanwhile.
    finish_ = [self, from, to, done] {
        if (from && from->isViewLoaded() && from->view()->superview() == self->content_)
            from->view()->removeFromSuperview();
        if (from) from->endAppearanceTransition();
        to->endAppearanceTransition();
        done();
    };
    // Lets a timer recognise that its transition is over. If a push comes 100 ms into a 300 ms
    // transition, the first timer finds a newer number and does nothing, so the second transition
    // keeps its full time.
    const auto generation = ++generation_;
    MainQueue::after(animated ? transitionDuration : std::chrono::milliseconds(0), [self, generation] {
        if (self->generation_ == generation) self->finishTransition();
    });
}

void NavigationController::finishTransition() {
    if (auto finish = std::move(finish_)) {
        // Cleared before the call, so callbacks in the ending can start a new transition without
        // having its ending wiped out or this one run twice.
        finish_ = nullptr;
        finish();
    }
    runWaiting();
}

void NavigationController::runWaiting() {
    // An ending may have started another transition; the callbacks then wait for that one too.
    if (finish_) return;
    // Taken out of the member first, so a callback that registers another one does not alter the
    // list being walked.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& completion : waiting)
        if (completion) completion();
}

void NavigationController::whenTransitionEnds(Completion completion) {
    waiting_.push_back(std::move(completion));
    // During a transition its ending runs the callback; otherwise it is queued.
    if (!finish_) MainQueue::async([self = sharedAs<NavigationController>()] { self->runWaiting(); });
}

// Settles the screens that were popped or replaced while this controller was on its way out. Each
// ends its disappearance before its view and then its parent link are removed.
void NavigationController::viewDidDisappear(bool) {
    auto leaving = std::move(leavingWhileHidden_);
    leavingWhileHidden_.clear();
    auto self = sharedAs<NavigationController>();
    for (const auto& c : leaving) {
        if (c->appearanceState() == AppearanceState::Disappearing) c->endAppearanceTransition();
        if (c->isViewLoaded() && c->view()->superview() == content_) c->view()->removeFromSuperview();
        if (c->parentViewController() == self) c->removeFromParentViewController();
    }
}

void NavigationController::showViewController(const std::shared_ptr<ViewController>& controller, const std::any&) {
    // Showing a screen from within the stack means an animated push; the sender plays no part.
    pushViewController(controller, true);
}

void NavigationController::unwindForSegue(const std::shared_ptr<StoryboardSegue>&,
                                          const std::shared_ptr<ViewController>& destination) {
    // A destination that is not on this stack has no effect.
    popToViewController(destination, true);
}

}  // namespace obrix::platform
