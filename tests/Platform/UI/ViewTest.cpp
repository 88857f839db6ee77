/*
 * Checks views without a display: the order and ownership of the tree, geometry, the path of a
 * tap, animation blocks, focus, the text dump, colours and autoresizing. Many tests are tables of
 * cases, and each case builds a fresh tree so that no change leaks into the next. Taps go in
 * through the window, which picks a view by hit testing before a control's actions or a
 * recognizer's target run. Animation tests change the model at once and run the main queue for
 * whatever comes later.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Platform/UI/ViewTreeDump.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TapGestureRecognizer.h"

namespace obrix::platform {
namespace {

using namespace std::chrono_literals;

// The tag is what the order tests compare, so a failure prints small numbers instead of pointers.
std::shared_ptr<View> named(std::int64_t tag) {
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    view->setTag(tag);
    return view;
}

std::vector<std::int64_t> tags(const View& view) {
    std::vector<std::int64_t> out;
    for (const auto& subview : view.subviews()) out.push_back(subview->tag());
    return out;
}

// Starts every case from the subviews 1, 2, 3, listed from back to front, applies one change and
// compares the tags. Views are also asked for their superview, so a list and its back links cannot
// drift apart unnoticed.
TEST(ViewTree, SubviewOrderAfterAddsAndRemoves) {
    struct Case {
        const char* name;
        std::function<void(View& root, std::vector<std::shared_ptr<View>>& views)> change;
        std::vector<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"adds stack with the last on top", [](View&, auto&) {}, {1, 2, 3}},
        {"adding again moves to the top", [](View& root, auto& v) { root.addSubview(v[0]); }, {2, 3, 1}},
        {"removing the middle keeps the order", [](View&, auto& v) { v[1]->removeFromSuperview(); }, {1, 3}},
        {"removing twice changes nothing more",
         [](View&, auto& v) {
             v[2]->removeFromSuperview();
             // The view has no superview any more, so this call must leave the remaining 1, 2
             // alone.
             v[2]->removeFromSuperview();
         },
         {1, 2}},
        {"insert at an index", [](View& root, auto&) { root.insertSubview(named(9), 1); }, {1, 9, 2, 3}},
        {"moving to another superview takes it from here", [](View&, auto& v) { v[0]->addSubview(v[2]); }, {1, 2}},
        {"a view cannot go into its own subview",
         [](View& root, auto& v) {
             // This moves view 2 out of the root and into view 1, which leaves 1, 3.
             v[0]->addSubview(v[1]);
             // View 1 now contains view 2, so this would close a loop. It is refused and view 1
             // keeps its place in the root; taking it out before the check would leave just 3.
             v[1]->addSubview(v[0]);
             (void)root;
         },
         {1, 3}},
        {"bring to front and send to back",
         [](View& root, auto& v) {
             // From 1, 2, 3 this gives 2, 3, 1, and sending view 3 to the back then gives 3, 2, 1.
             root.bringSubviewToFront(v[0]);
             root.sendSubviewToBack(v[2]);
         },
         {3, 2, 1}},
    };
    for (const auto& c : cases) {
        auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
        std::vector<std::shared_ptr<View>> views = {named(1), named(2), named(3)};
        for (const auto& v : views) root->addSubview(v);
        c.change(*root, views);
        EXPECT_EQ(tags(*root), c.expected) << c.name;
        for (const auto& subview : root->subviews()) EXPECT_EQ(subview->superview(), root) << c.name;
    }
}

// A parent owns its children but not the reverse. A strong link upwards would form a cycle and
// keep the parent alive past its scope.
TEST(ViewTree, SuperviewIsWeakAndClearedWhenItGoes) {
    auto child = std::make_shared<View>();
    {
        auto parent = std::make_shared<View>();
        parent->addSubview(child);
        EXPECT_EQ(child->superview(), parent);
    }
    // The child outlives its parent here and must report no superview instead of a dangling one.
    EXPECT_EQ(child->superview(), nullptr);
}

TEST(ViewGeometry, CenterFollowsFrameAndBoundsKeepSize) {
    auto view = std::make_shared<View>(Rect(10, 20, 100, 50));
    // The centre is the origin plus half the size: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
    EXPECT_EQ(view->center(), (Point{60, 45}));
    // Moving the centre changes the origin and keeps the size: 0 - 50 and 0 - 25 give the origin
    // (-50, -25).
    view->setCenter({0, 0});
    EXPECT_EQ(view->frame(), Rect(-50, -25, 100, 50));
    EXPECT_EQ(view->bounds(), Rect(0, 0, 100, 50));
}

// A visible 200 x 200 window whose root view holds one button that counts its taps. The button's
// action captures this, so a scene must stay where it was built and must not be copied or moved.
struct TapScene {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 200, 200));
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<Button> button = std::make_shared<Button>(Rect(50, 50, 100, 40));
    int taps = 0;
    TapScene() {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // The button goes in after the window has become visible, and anything a test adds to the
        // root view later lies above it.
        root->view()->addSubview(button);
        // The empty weak pointer stands for an action with no target, which runs on every tap;
        // this differs from a target that existed and has gone.
        button->addTarget(std::weak_ptr<void>(), [this](const std::shared_ptr<Object>&) { ++taps; },
                          ControlEventTouchUpInside);
    }
};

// The overlay covers the whole window and lies above the button. Each setup changes one thing
// about it or about the button, and the number of taps shows whether the button was reached.
TEST(HitTesting, ATapReachesTheTopmostVisibleViewThatTakesTouches) {
    struct Case {
        const char* name;
        std::function<void(TapScene&, View& overlay)> setup;
        int expectedTaps;
    };
    const std::vector<Case> cases = {
        {"no overlay: the button takes it", [](TapScene&, View& o) { o.removeFromSuperview(); }, 1},
        {"an overlay above takes the tap", [](TapScene&, View&) {}, 0},
        {"a hidden overlay lets it through", [](TapScene&, View& o) { o.setHidden(true); }, 1},
        {"a transparent overlay lets it through", [](TapScene&, View& o) { o.setAlpha(0); }, 1},
        {"an overlay without interaction lets it through", [](TapScene&, View& o) { o.setUserInteractionEnabled(false); }, 1},
        {"a label above does not take touches",
         [](TapScene& s, View& o) {
             // The label covers the button just as the overlay did, so the tap gets through
             // because of the kind of view and not because of its position.
             o.removeFromSuperview();
             s.root->view()->addSubview(std::make_shared<Label>(Rect(0, 0, 200, 200)));
         },
         1},
        {"an overlay below the button changes nothing",
         [](TapScene& s, View&) { s.root->view()->bringSubviewToFront(s.button); }, 1},
        {"a disabled button takes the tap and sends nothing", [](TapScene& s, View& o) {
             o.removeFromSuperview();
             s.button->setEnabled(false);
         }, 0},
    };
    for (const auto& c : cases) {
        TapScene scene;
        auto overlay = std::make_shared<View>(Rect(0, 0, 200, 200));
        scene.root->view()->addSubview(overlay);
        c.setup(scene, *overlay);
        // The tap is aimed at the button but still goes through hit testing, so it lands on
        // whatever lies on top at that place.
        scene.window->tapView(scene.button);
        EXPECT_EQ(scene.taps, c.expectedTaps) << c.name;
    }
}

TEST(HitTesting, PointsOutsideEveryViewReachNothing) {
    TapScene scene;
    EXPECT_FALSE(scene.window->tapAtPoint({500, 500}));
    // The button spans x 50 to 150 and y 50 to 90, so (60, 60) is inside it, while (10, 10) misses
    // it and falls to the root view behind.
    EXPECT_EQ(scene.window->hitTest({60, 60}), scene.button);
    EXPECT_EQ(scene.window->hitTest({10, 10}), scene.root->view());
}

// Counts calls and keeps the last sender, so tests can tell how often a recognizer fired and what
// it passed.
class TapTarget : public Object {
public:
    void handleTap(const std::shared_ptr<Object>& sender) {
        ++count;
        lastSender = sender;
    }
    int count = 0;
    std::shared_ptr<Object> lastSender;
};

// The recognizer sits on the root view, so it could see taps on everything inside it. A tap on
// bare background fires it, while a tap on the button goes to the button's action alone.
TEST(TapGesture, RecognisesTapsOnItsViewButNotOnControls) {
    TapScene scene;
    auto target = std::make_shared<TapTarget>();
    auto recognizer = std::make_shared<TapGestureRecognizer>(target, &TapTarget::handleTap);
    recognizer->setCancelsTouchesInView(false);
    scene.root->view()->addGestureRecognizer(recognizer);

    scene.window->tapAtPoint({10, 10});
    EXPECT_EQ(target->count, 1);
    EXPECT_EQ(target->lastSender, recognizer);
    // The recognizer keeps the place of the last tap, so it can still be asked after the handler
    // has returned.
    EXPECT_EQ(recognizer->locationInView(scene.root->view().get()), (Point{10, 10}));

    scene.window->tapView(scene.button);
    EXPECT_EQ(target->count, 1) << "a control keeps the tap from recognizers of its superviews";
    EXPECT_EQ(scene.taps, 1);
}

TEST(TapGesture, ATargetThatWentAwayIsSkipped) {
    TapScene scene;
    auto target = std::make_shared<TapTarget>();
    auto recognizer = std::make_shared<TapGestureRecognizer>(target, &TapTarget::handleTap);
    scene.root->view()->addGestureRecognizer(recognizer);
    target.reset();
    // The tap is still reported as taken, even though the object it was meant for has been let go.
    EXPECT_TRUE(scene.window->tapAtPoint({10, 10}));
}

TEST(ControlActions, TouchDownThenTouchUpInsideWithTheControlAsSender) {
    auto button = std::make_shared<Button>();
    std::vector<std::string> events;
    // The value is not used; the object serves as something whose lifetime the button can watch.
    auto target = std::make_shared<int>(0);
    // The button is captured by reference: a shared pointer to it, stored in its own action, would
    // keep the button alive forever.
    button->addTarget(std::weak_ptr<void>(target), [&](const std::shared_ptr<Object>& sender) {
        EXPECT_EQ(sender, button);
        events.push_back("down");
    }, ControlEventTouchDown);
    button->addTarget(std::weak_ptr<void>(target), [&](const std::shared_ptr<Object>&) { events.push_back("up"); },
                      ControlEventTouchUpInside);
    // The call goes straight to the control, so no window or hit test is needed, and one tap
    // produces both events in this order.
    button->handleTap({0, 0});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up"}));
    target.reset();
    button->handleTap({0, 0});
    // The count stays at the two events of the first tap, so both actions were skipped, not just
    // one.
    EXPECT_EQ(events.size(), 2u) << "actions of a target that is gone are skipped";
}

TEST(ViewAnimation, ModelIsFinalAtOnceAndCompletionFollowsTheDuration) {
    auto view = std::make_shared<View>(Rect(0, 600, 100, 100));
    bool completed = false;
    bool finalAtCompletion = false;
    // The finished flag itself is stored, so an animation that reported false would leave
    // completed unset and let the wait below run out.
    View::animateWithDuration(0.3, [&] { view->setFrame(Rect(0, 300, 100, 100)); }, [&](bool finished) {
        completed = finished;
        finalAtCompletion = view->frame().y() == 300;
        EXPECT_TRUE(MainQueue::isMainThread());
    });
    EXPECT_EQ(view->frame().y(), 300) << "the model takes its new value at once";
    EXPECT_FALSE(completed) << "the completion waits for the duration";
    // The 3 s are a limit for failure; the wait ends as soon as the completion has run.
    ASSERT_TRUE(MainQueue::runUntil([&] { return completed; }, 3s));
    EXPECT_TRUE(finalAtCompletion);
}

// The delegate is held by nothing but the animation after the reset below, so the weak pointer
// shows how long the animation keeps it: past the commit, and gone after the stop.
TEST(ViewAnimation, BeginCommitRunsTheDidStopStepAfterTheDuration) {
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto delegate = std::make_shared<int>(7);
    std::weak_ptr<int> watch = delegate;
    bool stopped = false;
    View::beginAnimations(std::string("animateView"), nullptr);
    View::setAnimationDuration(0.3);
    View::setAnimationBeginsFromCurrentState(true);
    View::setAnimationDelegate(delegate);
    View::setAnimationDidStopSelector([&] { stopped = true; });
    view->setFrame(Rect(0, -80, 10, 10));
    View::commitAnimations();
    delegate.reset();
    EXPECT_EQ(view->frame().y(), -80);
    EXPECT_FALSE(watch.expired()) << "the animation keeps its delegate until it stops";
    EXPECT_FALSE(stopped);
    ASSERT_TRUE(MainQueue::runUntil([&] { return stopped; }, 3s));
    // The delegate may be let go a little after the did-stop step has run, so its end is waited
    // for. The result is ignored because the next line checks it.
    MainQueue::runUntil([&] { return watch.expired(); }, 1s);
    EXPECT_TRUE(watch.expired());
}

TEST(FirstResponder, OnePerWindowAndEndEditingResignsIt) {
    // The default answer is no, as the button at the end of the test shows, so a view that takes
    // the focus has to override this.
    class Field : public View {
    public:
        bool canBecomeFirstResponder() const override { return true; }
    };
    TapScene scene;
    auto a = std::make_shared<Field>();
    auto b = std::make_shared<Field>();
    EXPECT_FALSE(a->becomeFirstResponder()) << "a view in no window cannot";
    scene.root->view()->addSubview(a);
    scene.root->view()->addSubview(b);
    EXPECT_TRUE(a->becomeFirstResponder());
    // The window holds one first responder, so b takes the place of a without a having to resign
    // first.
    EXPECT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    // The call is made on an ancestor, which has to find b among its subviews and make it resign.
    EXPECT_TRUE(scene.root->view()->endEditing(true));
    EXPECT_EQ(scene.window->firstResponder(), nullptr);
    EXPECT_FALSE(scene.button->becomeFirstResponder()) << "a plain view does not take the focus";
}

// Pins the exact text of the dump. Lines are indented by two spaces per level, and a state such as
// hidden or alpha is written when it differs from the default, so the button's line has neither.
TEST(ViewTreeDump, ListsClassFrameStateAndTexts) {
    TapScene scene;
    scene.button->setTitle(std::string("Pay"), ControlStateNormal);
    auto label = std::make_shared<Label>(Rect(1, 2, 30, 40));
    label->setText(std::string("Credit \"Card\""));
    label->setHidden(true);
    label->setAlpha(0.5);
    scene.root->view()->addSubview(label);
    const std::string dump = viewTreeDescription(scene.window);
    EXPECT_NE(dump.find("Window frame={{0, 0}, {200, 200}}\n"), std::string::npos) << dump;
    // The controller is named on the line of the view it owns, which is the root view one level
    // below the window.
    EXPECT_NE(dump.find("  View frame={{0, 0}, {200, 200}} controller=ViewController\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    Button frame={{50, 50}, {100, 40}} title=\"Pay\"\n"), std::string::npos) << dump;
    // Quotes inside the text are written with a backslash, so the end of a quoted value stays
    // clear.
    EXPECT_NE(dump.find("    Label frame={{1, 2}, {30, 40}} hidden alpha=0.5 text=\"Credit \\\"Card\\\"\"\n"),
              std::string::npos)
        << dump;
}

TEST(Colors, NamedColoursHaveThePlatformsValues) {
    struct Case {
        const char* name;
        std::shared_ptr<Color> color;
        Color expected;
    };
    const std::vector<Case> cases = {
        {"red", Color::redColor(), Color(1, 0, 0, 1)},
        {"dark grey", Color::darkGrayColor(), Color(1.0 / 3, 1.0 / 3, 1.0 / 3, 1)},
        {"light grey", Color::lightGrayColor(), Color(2.0 / 3, 2.0 / 3, 2.0 / 3, 1)},
        {"blue", Color::blueColor(), Color(0, 0, 1, 1)},
        {"clear", Color::clearColor(), Color(0, 0, 0, 0)},
        {"black at half", Color::colorWithRed(0, 0, 0, 0.5), Color(0, 0, 0, 0.5)},
    };
    // Colours are compared by value through the pointer, since a factory need not return the same
    // object each time.
    for (const auto& c : cases) EXPECT_EQ(*c.color, c.expected) << c.name;
    EXPECT_TRUE(sameColor(nullptr, nullptr));
    // A missing colour and a fully transparent one are different, though both would draw nothing.
    EXPECT_FALSE(sameColor(Color::clearColor(), nullptr));
}

// The subview starts with the margins left 20, right 200 - 20 - 100 = 80, top 30 and bottom 100 -
// 30 - 50 = 20, and both directions grow by 200. A single flexible part takes all of it, as in x =
// 20 + 200 = 220 or width = 100 + 200 = 300. Two flexible margins of 20 and 80 split it 40 to 160,
// which gives x = 60.
TEST(Autoresizing, SubviewsFollowTheirSuperviewsSizeByTheirMasks) {
    struct Case {
        const char* name;
        std::uint64_t mask;
        Rect expected;  // of the subview at (20, 30, 100, 50) when its superview grows from 200 x 100 to 400 x 300
    };
    const Case cases[] = {
        {"no mask keeps the frame", ViewAutoresizingNone, Rect(20, 30, 100, 50)},
        {"flexible width and height take the whole change",
         ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight, Rect(20, 30, 300, 250)},
        {"flexible left margin keeps the right margin", ViewAutoresizingFlexibleLeftMargin, Rect(220, 30, 100, 50)},
        {"flexible top margin keeps the bottom margin", ViewAutoresizingFlexibleTopMargin, Rect(20, 230, 100, 50)},
        {"flexible margins share the change by their lengths",
         ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin, Rect(60, 30, 100, 50)},
        {"flexible bottom margin keeps the height", ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleBottomMargin,
         Rect(20, 30, 300, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto super = std::make_shared<View>(Rect(0, 0, 200, 100));
        auto sub = std::make_shared<View>(Rect(20, 30, 100, 50));
        sub->setAutoresizingMask(c.mask);
        // The subview must be in place before the resize, because its frame is adjusted from the
        // change between the old size and the new one.
        super->addSubview(sub);
        // The origin moves to (5, 5) too, which must not show in the results: a subview's frame is
        // relative to its superview.
        super->setFrame(Rect(5, 5, 400, 300));
        EXPECT_EQ(sub->frame().x(), c.expected.x());
        EXPECT_EQ(sub->frame().width(), c.expected.width());
        EXPECT_EQ(sub->frame().y(), c.expected.y());
        EXPECT_EQ(sub->frame().height(), c.expected.height());
    }
}

TEST(Autoresizing, ReachesDownTheTreeAndCanBeTurnedOff) {
    auto root = std::make_shared<View>(Rect(0, 0, 375, 667));
    auto middle = std::make_shared<View>(Rect(0, 0, 375, 667));
    auto leaf = std::make_shared<View>(Rect(0, 600, 375, 67));
    middle->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    leaf->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
    root->addSubview(middle);
    middle->addSubview(leaf);
    // A change of the bounds resizes subviews as a change of the frame does. The middle view grows
    // by 905 x 133, and that passes on to the leaf, whose top margin goes from 600 to 733 while
    // its height stays 67.
    root->setBounds(Rect(0, 0, 1280, 800));
    EXPECT_EQ(middle->frame(), Rect(0, 0, 1280, 800));
    EXPECT_EQ(leaf->frame(), Rect(0, 733, 1280, 67)) << "stays at the bottom edge, full width";

    // The switch belongs to the superview, so the leaf keeps its mask but is no longer adjusted;
    // otherwise the next resize would narrow it to 375 and move it to 745.
    middle->setAutoresizesSubviews(false);
    middle->setFrame(Rect(0, 0, 375, 812));
    EXPECT_EQ(leaf->frame(), Rect(0, 733, 1280, 67));
}

TEST(ViewAnimation, WithAnimationsOffStepsRunWithoutWaiting) {
    // The switch is static and so shared by the other tests in this process, which is why it is
    // turned back on at the end.
    View::setAnimationsEnabled(false);
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    bool completed = false;
    bool stopped = false;
    // With a duration of 30 s and a wait of at most 2 s, the test can pass only if the duration is
    // ignored.
    View::animateWithDuration(30, [&] { view->setFrame(Rect(0, 50, 10, 10)); }, [&](bool) { completed = true; });
    View::beginAnimations(std::nullopt, nullptr);
    View::setAnimationDuration(30);
    View::setAnimationDidStopSelector([&] { stopped = true; });
    View::commitAnimations();
    EXPECT_EQ(view->presentationFrame(), view->frame()) << "no frame is in between";
    EXPECT_FALSE(completed) << "still on the main queue, never inside the call";
    // This is an EXPECT and not an ASSERT, so a failed wait still goes on to the line that turns
    // animations back on.
    EXPECT_TRUE(MainQueue::runUntil([&] { return completed && stopped; }, 2s));
    View::setAnimationsEnabled(true);
    EXPECT_TRUE(View::areAnimationsEnabled());
}

}  // namespace
}  // namespace obrix::platform
