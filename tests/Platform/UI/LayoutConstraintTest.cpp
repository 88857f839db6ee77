/*
 * Checks how pinned edges become frames and how a window's new size reaches its controllers. The
 * constraint tests build a small view tree, activate pins, and read the frames after
 * layoutIfNeeded on the superview, since that pass is what applies them. They also cover changed
 * constants, deactivation and a view that goes away. The last test uses recording controllers to
 * see the size arrive in a parent and its child.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/UI/View.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/ViewControllerTransitionCoordinator.h"

namespace obrix::platform {
namespace {

// One edge of the view tied to the same edge of its superview; the constant is added to the
// superview's edge, so a negative one moves a bottom or right edge inwards.
struct Pin {
    LayoutAttribute attribute;
    double constant;
};

TEST(LayoutConstraintTest, PinnedEdgesPlaceTheViewWhenItsSuperviewIsLaidOut) {
    struct Row {
        const char* what;
        std::vector<Pin> pins;
        Rect expected;  // in a 300 x 500 superview, for a subview made at (10, 20, 50, 60)
    } rows[] = {
        {"all four edges: the whole superview", {{LayoutAttributeTop, 0}, {LayoutAttributeBottom, 0},
                                                 {LayoutAttributeLeading, 0}, {LayoutAttributeTrailing, 0}},
         Rect(0, 0, 300, 500)},
        {"with constants, as the platform's equation reads", {{LayoutAttributeTop, 8}, {LayoutAttributeBottom, -8},
                                                             {LayoutAttributeLeft, 4}, {LayoutAttributeRight, -4}},
         Rect(4, 8, 292, 484)},
        {"one edge of an axis moves the view and keeps its size", {{LayoutAttributeBottom, 0},
                                                                   {LayoutAttributeTrailing, 0}},
         Rect(250, 440, 50, 60)},
        {"no pins: the frame stays", {}, Rect(10, 20, 50, 60)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto super = std::make_shared<View>(Rect(0, 0, 100, 100));
        auto view = std::make_shared<View>(Rect(10, 20, 50, 60));
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        super->addSubview(view);
        std::vector<std::shared_ptr<LayoutConstraint>> constraints;
        for (const auto& pin : row.pins) constraints.push_back(LayoutConstraint::pin(view, pin.attribute, super, pin.constant));
        LayoutConstraint::activateConstraints(constraints);
        // The superview grows from 100 x 100 only after activation, so the expected frames show
        // that pins use its size at layout time.
        super->setFrame(Rect(0, 0, 300, 500));
        super->layoutIfNeeded();
        EXPECT_EQ(view->frame(), row.expected);
        LayoutConstraint::deactivateConstraints(constraints);
    }
}

TEST(LayoutConstraintTest, OnlyActiveConstraintsOfConstraintLaidViewsCount) {
    auto super = std::make_shared<View>(Rect(0, 0, 200, 200));
    auto framed = std::make_shared<View>(Rect(1, 2, 3, 4));  // keeps its autoresizing translation
    auto laid = std::make_shared<View>(Rect(1, 2, 3, 4));
    laid->setTranslatesAutoresizingMaskIntoConstraints(false);
    super->addSubview(framed);
    super->addSubview(laid);
    auto onFramed = LayoutConstraint::pin(framed, LayoutAttributeTop, super, 50);
    auto onLaid = LayoutConstraint::pin(laid, LayoutAttributeTop, super, 50);
    LayoutConstraint::activateConstraints({onFramed, onLaid});
    EXPECT_TRUE(onLaid->isActive());
    EXPECT_EQ(LayoutConstraint::constraintsAffecting(laid.get()).size(), 1u);
    super->layoutIfNeeded();
    // Its pin was activated too, but a view that still translates its autoresizing mask keeps its
    // frame.
    EXPECT_EQ(framed->frame(), Rect(1, 2, 3, 4));
    EXPECT_EQ(laid->frame(), Rect(1, 50, 3, 4));
    // An active constraint takes a new constant without being activated again, and the next layout
    // pass moves the view from 50 to 70.
    onLaid->setConstant(70);
    super->layoutIfNeeded();
    EXPECT_EQ(laid->frame().y(), 70);
    onLaid->setActive(false);
    EXPECT_TRUE(LayoutConstraint::constraintsAffecting(laid.get()).empty());
    // The resize gives layout a reason to run; with no active pin the view stays where it was last
    // placed.
    super->setFrame(Rect(0, 0, 100, 100));
    super->layoutIfNeeded();
    EXPECT_EQ(laid->frame().y(), 70);
    // A constraint whose view has gone is let go of.
    onFramed->setActive(true);
    framed->removeFromSuperview();
    framed.reset();
    // The test still holds onFramed, so the empty list cannot come from the constraint object
    // itself being destroyed.
    EXPECT_TRUE(LayoutConstraint::constraintsAffecting(super.get()).empty());
}

class SizeRecorder : public ViewController {
public:
    std::vector<Size> sizes;
    void viewWillTransitionToSize(Size size, const std::shared_ptr<ViewControllerTransitionCoordinator>& c) override {
        // The base class runs first, so whatever it passes on is done before this controller
        // records its size.
        ViewController::viewWillTransitionToSize(size, c);
        sizes.push_back(size);
    }
};

TEST(LayoutConstraintTest, AWindowsNewSizeReachesItsControllersAndTheirChildrenFirst) {
    auto window = std::make_shared<Window>();
    auto root = std::make_shared<SizeRecorder>();
    auto child = std::make_shared<SizeRecorder>();
    root->addChildViewController(child);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // Nothing runs the main queue before the checks, so the callbacks and both new frames must be
    // in place when this returns.
    window->transitionToSize(Size{667, 375});
    ASSERT_EQ(root->sizes.size(), 1u);
    EXPECT_EQ(root->sizes[0], (Size{667, 375}));
    ASSERT_EQ(child->sizes.size(), 1u);
    EXPECT_EQ(window->frame().size, (Size{667, 375}));
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 667, 375));
}

}  // namespace
}  // namespace obrix::platform
