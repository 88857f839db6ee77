#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <obrix/Platform/UI/ViewController.h>

#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationItem.h"

namespace obrix::platform {

// A stack of screens under a navigation bar: the root at the bottom, the one shown on top. Every screen of
// the stack is a child of the navigation controller; only the top one's view is in its view.
//
// Pushing B over A (A viewWillDisappear, B viewWillAppear, [0.3 s when animated], A viewDidDisappear,
// B viewDidAppear, completion) and popping back (B viewWillDisappear, A viewWillAppear, [transition],
// B viewDidDisappear, A viewDidAppear) give the appearance callbacks while the navigation controller is on
// screen; off screen the stack changes without them and the new top appears with the navigation controller.
// The stack changes at once; a push or pop asked for during a transition first ends the running one (its
// did-callbacks and completion come at once). Show segues from
// any screen of the stack push; an unwind to a screen of the stack pops back to it. Dismissing a presented
// navigation controller takes its whole stack with it.
class NavigationController : public ViewController {
public:
    using Completion = std::function<void()>;

    NavigationController();
    explicit NavigationController(const std::shared_ptr<ViewController>& rootViewController);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    // Replaces the stack without transition callbacks beyond the new top's appearance on screen.
    void setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers, bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    std::shared_ptr<ViewController> rootViewController() const;
    // The top screen, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    // A controller already in the stack, or this one, is not pushed.
    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // Nothing at the root; otherwise the screen that left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The screens that left, bottom first; nothing when the controller is not in the stack or on top.
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                     bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    // Whether a push or pop is running. The completion runs on the main queue when the running one has
    // ended, or soon when none runs.
    bool isTransitioning() const { return static_cast<bool>(finish_); }
    void whenTransitionEnds(Completion completion);

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden);

    void loadView() override;
    // Loads the top screen's view into the navigation controller's; subclasses call it first.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void showViewController(const std::shared_ptr<ViewController>& controller, const std::any& sender) override;
    void unwindForSegue(const std::shared_ptr<StoryboardSegue>& segue,
                        const std::shared_ptr<ViewController>& destination) override;

private:
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                    bool animated, std::vector<std::shared_ptr<ViewController>> leaving, bool pushing);
    void finishTransition();
    void runWaiting();
    void installTopView();
    void updateBar();
    void backTapped(const std::shared_ptr<Object>& sender);

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<View> content_;
    bool barHidden_ = false;
    std::function<void()> finish_;  // the end of the running transition
    std::uint64_t generation_ = 0;
    std::vector<Completion> waiting_;
    std::vector<std::shared_ptr<ViewController>> leavingWhileHidden_;
};

}  // namespace obrix::platform
