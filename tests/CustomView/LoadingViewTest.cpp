/*
 * Checks how the loading overlay behaves on a base screen: its place and look, starting and
 * stopping, the taps it holds back, and how it is taken away. All tests but the one without a base
 * build a fresh Screen, whose base view has two subviews, so one overlay makes three. Creating an
 * overlay already dims the screen; startAnimate sets the spinner going, stopAnimate hides both,
 * and clearResources takes the view out of the base.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/UI/Window.h>

#include "CustomView/LoadingView.h"
#include "Platform/UI/Button.h"

namespace obrix {
namespace {

using platform::Rect;

// A 320 x 480 window with a button that counts its taps and a plain view along the bottom edge.
// The button's handler captures this, so a Screen must stay where it was built and not be copied
// or moved.
struct Screen {
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>(Rect(0, 0, 320, 480));
    std::shared_ptr<platform::ViewController> base = std::make_shared<platform::ViewController>();
    std::shared_ptr<platform::Button> button = std::make_shared<platform::Button>(Rect(10, 10, 100, 40));
    int taps = 0;
    Screen() {
        window->setRootViewController(base);
        window->makeKeyAndVisible();
        base->view()->addSubview(button);
        base->view()->addSubview(std::make_shared<platform::View>(Rect(0, 400, 320, 80)));
        button->addTarget(std::weak_ptr<void>(), [this](const std::shared_ptr<platform::Object>&) { ++taps; },
                          platform::ControlEventTouchUpInside);
    }
    // Two without an overlay; each overlay in the base view adds one, and its spinner does not
    // count because it lies inside the overlay's view.
    std::size_t subviewCount() const { return base->view()->subviews().size(); }
};

TEST(LoadingView, CoversTheWholeBaseViewAboveItsSubviewsDimmedWithAStoppedSpinner) {
    Screen screen;
    auto overlay = std::make_shared<LoadingView>(screen.base);
    auto view = overlay->view();
    EXPECT_EQ(overlay->baseViewController(), screen.base);
    EXPECT_EQ(screen.base->view()->subviews().back(), view) << "topmost";
    EXPECT_EQ(screen.subviewCount(), 3u);
    EXPECT_EQ(view->frame(), Rect(0, 0, 320, 480));
    ASSERT_TRUE(view->backgroundColor());
    // Black at half opacity, so the screen beneath stays visible.
    EXPECT_EQ(*view->backgroundColor(), platform::Color(0, 0, 0, 0.5));
    EXPECT_FALSE(view->isHidden()) << "the dimming shows at once";
    EXPECT_TRUE(view->isUserInteractionEnabled());

    auto spinner = overlay->indicator();
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->superview(), view);
    EXPECT_EQ(spinner->activityIndicatorViewStyle(), platform::ActivityIndicatorViewStyleWhite);
    // (320 - 40) / 2 = 140 and (480 - 40) / 2 = 220.
    EXPECT_EQ(spinner->frame(), Rect(140, 220, 40, 40)) << "40 x 40 in the middle";
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden()) << "a stopped spinner hides itself";

    EXPECT_EQ(overlay->parentViewController(), nullptr);
    EXPECT_TRUE(screen.base->childViewControllers().empty()) << "the overlay is no child of its base";
}

// Each case runs its steps on a new overlay and then compares the view and the spinner with one
// expected state, because the two must change together.
TEST(LoadingView, StartAndStopInAnyOrderSetOnlyTheSpinnerAndVisibility) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"started", {"start"}, true},
        {"stopped after start", {"start", "stop"}, false},
        {"stopped without a start hides the dimming at once", {"stop"}, false},
        {"started again after a stop", {"start", "stop", "start"}, true},
        {"started twice", {"start", "start"}, true},
        {"stopped twice", {"start", "stop", "stop"}, false},
    };
    for (const auto& c : cases) {
        Screen screen;
        auto overlay = std::make_shared<LoadingView>(screen.base);
        // Any step other than "start" counts as a stop, so a misspelt step would not be noticed.
        for (const auto& step : c.steps) step == "start" ? overlay->startAnimate() : overlay->stopAnimate();
        EXPECT_EQ(!overlay->view()->isHidden(), c.shown) << c.name;
        EXPECT_EQ(overlay->indicator()->isAnimating(), c.shown) << c.name;
        EXPECT_EQ(!overlay->indicator()->isHidden(), c.shown) << c.name;
        EXPECT_EQ(overlay->view()->superview(), screen.base->view()) << c.name << ": the view stays in the base view";
        // Still three after a stop: the view is hidden, not removed, which lets a later start show
        // it again.
        EXPECT_EQ(screen.subviewCount(), 3u) << c.name;
    }
}

TEST(LoadingView, TwoOverlaysStackAndStoppingOneLeavesTheOther) {
    Screen screen;
    auto first = std::make_shared<LoadingView>(screen.base);
    auto second = std::make_shared<LoadingView>(screen.base);
    first->startAnimate();
    second->startAnimate();
    const auto& subviews = screen.base->view()->subviews();
    // The two subviews of the Screen come first, so the overlays take the indexes 2 and 3 in the
    // order they were made.
    ASSERT_EQ(subviews.size(), 4u);
    EXPECT_EQ(subviews[2], first->view());
    EXPECT_EQ(subviews[3], second->view()) << "the second lies above the first";
    second->stopAnimate();
    EXPECT_FALSE(first->view()->isHidden());
    EXPECT_TRUE(first->indicator()->isAnimating());
    EXPECT_TRUE(second->view()->isHidden());
}

TEST(LoadingView, WhileShownItKeepsTapsFromTheControlsBeneath) {
    Screen screen;
    auto overlay = std::make_shared<LoadingView>(screen.base);
    overlay->startAnimate();
    // The button spans x 10 to 110 and y 10 to 50, so this point hits it unless something above
    // takes the tap.
    screen.window->tapAtPoint({20, 20});
    EXPECT_EQ(screen.taps, 0) << "one tap on the pay button under the overlay submits nothing";
    overlay->stopAnimate();
    screen.window->tapAtPoint({20, 20});
    EXPECT_EQ(screen.taps, 1) << "hidden, the overlay lets taps through";
}

TEST(LoadingView, ClearResourcesGivesTheBaseViewBackItsSubviews) {
    Screen screen;
    // A copy of the list, taken before the overlay joins it, so the later comparison covers both
    // members and order.
    const auto before = screen.base->view()->subviews();
    auto overlay = std::make_shared<LoadingView>(screen.base);
    overlay->startAnimate();
    // Held here so that its superview can still be checked after the overlay has cleared its
    // resources.
    auto spinner = overlay->indicator();
    overlay->clearResources();
    EXPECT_EQ(screen.base->view()->subviews(), before);
    EXPECT_EQ(overlay->view()->superview(), nullptr);
    EXPECT_EQ(spinner->superview(), nullptr);
}

TEST(LoadingView, TheBaseViewHoldsOnlyTheOverlaysView) {
    Screen screen;
    // The weak pointer shows whether the overlay has ended without keeping it alive, while the
    // strong pointer to its view lets the view be examined afterwards.
    std::weak_ptr<LoadingView> watch;
    std::shared_ptr<platform::View> view;
    {
        auto overlay = std::make_shared<LoadingView>(screen.base);
        overlay->startAnimate();
        overlay->stopAnimate();
        // The overlay has no parent controller, so this call leaves its view in the base view.
        overlay->removeFromParentViewController();  // what its users do; nothing to undo
        watch = overlay;
        view = overlay->view();
    }
    EXPECT_TRUE(watch.expired()) << "dropping the overlay ends it";
    EXPECT_EQ(view->superview(), screen.base->view()) << "its hidden view stays until its owner removes it";
    EXPECT_TRUE(view->isHidden());
    // The view outlives its controller and must not go on naming it as its owner.
    EXPECT_EQ(view->owningViewController(), nullptr);
    EXPECT_EQ(screen.subviewCount(), 3u);
}

TEST(LoadingView, FollowsItsBaseViewWhenThatIsResizedTheSpinnerStayingInTheMiddle) {
    Screen screen;
    auto overlay = std::make_shared<LoadingView>(screen.base);
    screen.base->view()->setFrame(Rect(0, 0, 1280, 800));
    EXPECT_EQ(overlay->view()->frame(), Rect(0, 0, 1280, 800));
    // Half of 1280 and half of 800: the spinner is centred anew after the resize, not just when it
    // is created.
    EXPECT_EQ(overlay->indicator()->center().x, 640);
    EXPECT_EQ(overlay->indicator()->center().y, 400);
}

TEST(LoadingView, WithoutABaseScreenItLiesNowhereWithZeroSize) {
    auto overlay = std::make_shared<LoadingView>(nullptr);
    EXPECT_EQ(overlay->view()->frame(), Rect(0, 0, 0, 0));
    EXPECT_EQ(overlay->view()->superview(), nullptr);
    // The calls must be harmless with a null base; the view still has no superview afterwards.
    overlay->startAnimate();
    overlay->stopAnimate();
    overlay->clearResources();
    EXPECT_EQ(overlay->view()->superview(), nullptr);
}

TEST(LoadingView, WithoutASpinnerEveryOperationIsIgnored) {
    Screen screen;
    auto overlay = std::make_shared<LoadingView>(screen.base);
    auto spinner = overlay->indicator();
    // Taking the spinner away does not detach it from the view, as the last check shows, but it
    // turns the other operations into no-ops.
    overlay->setIndicator(nullptr);
    overlay->stopAnimate();
    // With a spinner this stop would have hidden the view.
    EXPECT_FALSE(overlay->view()->isHidden());
    overlay->startAnimate();
    EXPECT_FALSE(spinner->isAnimating());
    overlay->clearResources();
    // With no spinner, clearResources leaves the overlay's view in the base as well.
    EXPECT_EQ(overlay->view()->superview(), screen.base->view());
    EXPECT_EQ(spinner->superview(), overlay->view());
}

}  // namespace
}  // namespace obrix
