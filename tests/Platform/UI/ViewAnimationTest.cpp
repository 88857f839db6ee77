/*
 * Checks moves made between beginAnimations and commitAnimations, where the frame takes its new
 * value at once and the presentation frame travels there over time. moveBy starts such a move, and
 * the tests then run the main queue until a condition on the shown position or on a did-stop flag
 * holds. Durations and time limits are scaled together, so a slow machine keeps the same
 * proportions.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/View.h>

#include "support/TestTime.h"

namespace obrix::platform {
namespace {

using namespace std::chrono_literals;

// Moves the view by dy inside a named begin/commit animation, setting the duration after the change.
void moveBy(const std::shared_ptr<View>& view, double dy, double duration, bool fromCurrentState, bool* stopped) {
    View::beginAnimations(std::string("animateView"), nullptr);
    View::setAnimationBeginsFromCurrentState(fromCurrentState);
    Rect f = view->frame();
    view->setFrame(Rect(f.x(), f.y() + dy, f.width(), f.height()));
    View::setAnimationDuration(duration);
    // The step writes through the pointer after this function has returned, so the flag must live
    // until the animation stops.
    if (stopped) View::setAnimationDidStopSelector([stopped] { *stopped = true; });
    View::commitAnimations();
}

TEST(NamedAnimation, TheModelChangesAtOnceAndTheViewShowsTheMoveForTheRealDuration) {
    auto view = std::make_shared<View>(Rect(0, 0, 375, 667));
    bool stopped = false;
    // The moment looked at must fall inside the move on a slow machine too.
    const double duration = test::scaledSeconds(0.3);
    const auto start = std::chrono::steady_clock::now();
    moveBy(view, -80, duration, true, &stopped);
    EXPECT_EQ(view->frame().y(), -80);
    auto running = View::runningAnimations();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].identifier, "animateView");
    EXPECT_DOUBLE_EQ(running[0].duration, duration) << "the duration is read at the commit";
    EXPECT_TRUE(running[0].beginsFromCurrentState);

    ASSERT_TRUE(MainQueue::runUntil([&] { return view->presentationFrame().y() < 0; }, test::scaled(3s)))
        << "the view starts to move";
    const double shown = view->presentationFrame().y();
    EXPECT_LT(shown, 0);
    EXPECT_GT(shown, -80) << "on its way";
    ASSERT_TRUE(MainQueue::runUntil([&] { return stopped; }, test::scaled(3s)));
    // The limit is 10 ms under the 0.3 s duration to leave room for timer rounding, and both are
    // scaled alike.
    EXPECT_GE(std::chrono::steady_clock::now() - start, test::scaled(290ms));
    EXPECT_EQ(view->presentationFrame(), view->frame());
    EXPECT_TRUE(View::runningAnimations().empty());
}

TEST(NamedAnimation, AnInterruptingMoveBeginsFromWhatShowsOnlyWhenAskedTo) {
    for (bool fromCurrentState : {true, false}) {
        SCOPED_TRACE(fromCurrentState ? "from the current state" : "from the old frame");
        auto view = std::make_shared<View>(Rect(0, 0, 375, 667));
        bool first = false;
        const double duration = test::scaledSeconds(0.6);
        moveBy(view, -80, duration, true, &first);
        ASSERT_TRUE(MainQueue::runUntil([&] { return view->presentationFrame().y() < -20; }, test::scaled(3s)))
            << "the first move gets under way";
        const double midway = view->presentationFrame().y();
        // These bounds catch a late look: near -80 both possible starting points would lie within
        // the tolerance of 8 used below.
        ASSERT_LT(midway, -5);
        ASSERT_GT(midway, -75);
        bool second = false;
        // moveBy adds to the model frame, which is already -80, so the target is 0 wherever the
        // view shows at this moment.
        moveBy(view, 80, duration, fromCurrentState, &second);
        EXPECT_EQ(view->frame().y(), 0);
        const double startsAt = view->presentationFrame().y();
        if (fromCurrentState)
            EXPECT_NEAR(startsAt, midway, 8);
        else
            EXPECT_NEAR(startsAt, -80, 8);
        // The interrupted move must still run its did-stop step, and both flags have to be set
        // before they go out of scope.
        ASSERT_TRUE(MainQueue::runUntil([&] { return first && second; }, test::scaled(3s)));
        EXPECT_EQ(view->presentationFrame().y(), 0);
    }
}

}  // namespace
}  // namespace obrix::platform
