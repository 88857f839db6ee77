/*
 * Exercises a navigation controller's stack on a test window: pushes, pops, replacement, its bar's
 * back control, segues, unwinds and dismissal. Most tests present the controller from screen A,
 * act on the stack, wait for the transition to end, and compare a shared log of callbacks with the
 * exact expected order. The stack itself changes during the call, but appearance callbacks finish
 * later, so the log is compared only after a wait. Setup noise is cleared from the log before the
 * step under test.
 */
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/StoryboardSegue.h"
#include "support/RecordingScreen.h"

namespace obrix::platform {
namespace {

using namespace std::chrono_literals;
using Log = std::shared_ptr<std::vector<std::string>>;
using Steps = std::vector<std::string>;

using Screen = RecordingScreen;

// A window whose root screen A can present a navigation controller.
struct Stage : RecordingStage {
    // Presents the navigation controller full screen from A and waits for it.
    void present(const std::shared_ptr<NavigationController>& navigation) {
        // Full screen takes A's view off screen, which is why A gets disappear callbacks now and
        // appear callbacks when the stack is dismissed.
        navigation->setModalPresentationStyle(ModalPresentationStyleFullScreen);
        bool shown = false;
        a->presentViewController(navigation, false, [&] { shown = true; });
        ASSERT_TRUE(run([&] { return shown; }));
        // Drops the callbacks of the presentation, so a test's expected log starts with its own
        // first action.
        log->clear();
    }
    // Waits for the running push, pop or stack change to end.
    void awaitTransitionEnd(const std::shared_ptr<NavigationController>& navigation) {
        bool ended = false;
        // The callback sets a local flag, so this must keep running the queue until the flag is
        // set before the function returns.
        navigation->whenTransitionEnds([&] { ended = true; });
        ASSERT_TRUE(run([&] { return ended; }));
    }
};

TEST(Navigation, TheRootAppearsWithThePresentedNavigationController) {
    Stage stage;
    auto root = stage.screen("R");
    auto navigation = std::make_shared<NavigationController>(root);
    // The constructor alone sets up the stack and the parent links; nothing has been presented
    // yet.
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(navigation->rootViewController(), root);
    EXPECT_EQ(root->parentViewController(), navigation);
    EXPECT_EQ(root->navigationController(), navigation);
    navigation->setModalPresentationStyle(ModalPresentationStyleFullScreen);
    bool shown = false;
    stage.a->presentViewController(navigation, true, [&] { shown = true; });
    ASSERT_TRUE(stage.run([&] { return shown; }));
    // The arriving view loads first, then both "will" callbacks come before both "did" callbacks,
    // with the leaving screen ahead of the arriving one in each pair.
    EXPECT_EQ(*stage.log, (Steps{"R viewDidLoad", "A viewWillDisappear", "R viewWillAppear", "A viewDidDisappear",
                                 "R viewDidAppear"}));
    EXPECT_EQ(root->view()->window(), stage.window);
    EXPECT_TRUE(root->view()->isDescendantOfView(navigation->view().get()));
    // The window reports the container as its top controller, while the container reports the
    // screen inside it as the visible one.
    EXPECT_EQ(stage.window->topViewController(), navigation);
    EXPECT_EQ(navigation->visibleViewController(), root);
}

TEST(Navigation, PushAndPopGiveTheAppearanceCallbacksInOrder) {
    // Both modes must give the same log and the same stack; animation may change only how long the
    // transition takes.
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        Stage stage;
        auto root = stage.screen("R");
        auto navigation = std::make_shared<NavigationController>(root);
        stage.present(navigation);
        auto b = stage.screen("B");
        // Adds the willMove and didMove calls to B's log lines; R leaves this off, so only B's
        // moves show.
        b->recordMoves = true;

        navigation->pushViewController(b, animated);
        EXPECT_EQ(navigation->topViewController(), b) << "the stack changes at once";
        EXPECT_EQ(navigation->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root, b}));
        // This holds for the push without animation too, so even that one needs the wait below
        // before its log is complete.
        EXPECT_TRUE(navigation->isTransitioning());
        stage.awaitTransitionEnd(navigation);
        EXPECT_EQ(*stage.log, (Steps{"B willMove in", "B viewDidLoad", "R viewWillDisappear", "B viewWillAppear",
                                     "R viewDidDisappear", "B viewDidAppear", "B didMove in"}));
        EXPECT_EQ(root->view()->window(), nullptr) << "only the top screen's view is on screen";
        EXPECT_EQ(b->view()->window(), stage.window);
        // The screen gets the full width of 375, and its height is 667 less the navigation bar's.
        EXPECT_EQ(b->view()->frame().size, (Size{375, 667 - NavigationBar::kHeight}));

        stage.log->clear();
        EXPECT_EQ(navigation->popViewControllerAnimated(animated), b);
        EXPECT_EQ(navigation->topViewController(), root);
        stage.awaitTransitionEnd(navigation);
        // The parent change encloses the appearance callbacks: willMove comes before the first and
        // didMove after the last, as in the push.
        EXPECT_EQ(*stage.log, (Steps{"B willMove out", "B viewWillDisappear", "R viewWillAppear", "B viewDidDisappear",
                                     "R viewDidAppear", "B didMove out"}));
        EXPECT_EQ(b->parentViewController(), nullptr);
        EXPECT_EQ(b->view()->superview(), nullptr);
        EXPECT_EQ(root->view()->window(), stage.window);
        // With one controller left, a pop returns null and removes nothing.
        EXPECT_EQ(navigation->popViewControllerAnimated(animated), nullptr) << "the root stays";
    }
}

TEST(Navigation, PoppingToTheRootSkipsTheScreensBetween) {
    Stage stage;
    auto root = stage.screen("R");
    auto navigation = std::make_shared<NavigationController>(root);
    stage.present(navigation);
    auto b = stage.screen("B");
    auto c = stage.screen("C");
    navigation->pushViewController(b, false);
    // Starting a second push completes the first, so B's "did" callbacks are logged before C's
    // "will" callbacks, and a single wait covers both pushes.
    navigation->pushViewController(c, false);  // ends B's push at once
    stage.awaitTransitionEnd(navigation);
    EXPECT_EQ(*stage.log, (Steps{"B viewDidLoad", "R viewWillDisappear", "B viewWillAppear", "R viewDidDisappear",
                                 "B viewDidAppear", "C viewDidLoad", "B viewWillDisappear", "C viewWillAppear",
                                 "B viewDidDisappear", "C viewDidAppear"}));
    stage.log->clear();
    auto popped = navigation->popToRootViewControllerAnimated(true);
    // The removed controllers come back in stack order, lowest first, and not in the order a user
    // would leave them.
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    stage.awaitTransitionEnd(navigation);
    // B was already off screen under C, so it leaves the stack without any appearance callback.
    EXPECT_EQ(*stage.log, (Steps{"C viewWillDisappear", "R viewWillAppear", "C viewDidDisappear", "R viewDidAppear"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(c->parentViewController(), nullptr);
    // A target outside the stack pops nothing and gives an empty list.
    EXPECT_TRUE(navigation->popToViewController(stage.screen("X"), false).empty()) << "not in the stack";
}

TEST(Navigation, OffScreenTheStackChangesQuietlyAndTheTopAppearsWithTheNavigationController) {
    Stage stage;
    auto root = stage.screen("R");
    auto navigation = std::make_shared<NavigationController>(root);
    auto b = stage.screen("B");
    navigation->pushViewController(b, true);
    // The streamed text is evaluated only when the check fails, which means the log has a first
    // entry to read.
    EXPECT_TRUE(stage.log->empty()) << *stage.log->begin();
    navigation->setModalPresentationStyle(ModalPresentationStyleFullScreen);
    bool shown = false;
    stage.a->presentViewController(navigation, false, [&] { shown = true; });
    ASSERT_TRUE(stage.run([&] { return shown; }));
    // Only B, the top at the time of presentation, loads and appears. R has no lines because its
    // view is not needed until something pops back to it.
    EXPECT_EQ(*stage.log, (Steps{"B viewDidLoad", "A viewWillDisappear", "B viewWillAppear", "A viewDidDisappear",
                                 "B viewDidAppear"}));
    EXPECT_FALSE(root->isViewLoaded()) << "the root has not been on screen";
}

TEST(Navigation, TheBarsBackControlPopsUnlessTheBarIsLocked) {
    Stage stage;
    auto root = stage.screen("R");
    root->setTitle("Card");
    auto navigation = std::make_shared<NavigationController>(root);
    stage.present(navigation);
    auto bar = navigation->navigationBar();
    EXPECT_TRUE(bar->backButton()->isHidden()) << "nothing to go back to at the root";
    EXPECT_EQ(bar->titleLabel()->text(), "Card");
    // A hidden control does not take the tap, so tapView reports false.
    EXPECT_FALSE(stage.window->tapView(bar->backButton()));

    auto b = stage.screen("B");
    navigation->pushViewController(b, false);
    stage.awaitTransitionEnd(navigation);
    EXPECT_FALSE(bar->backButton()->isHidden());

    // Locked as a page does while it loads: no tap gets through.
    bar->setUserInteractionEnabled(false);
    bar->setTintColor(Color::lightGrayColor());
    EXPECT_TRUE(sameColor(bar->backButton()->tintColor(), Color::lightGrayColor()));
    // The result of the tap is left unchecked; what matters is that B is still on top.
    stage.window->tapView(bar->backButton());
    EXPECT_EQ(navigation->topViewController(), b);

    bar->setUserInteractionEnabled(true);
    EXPECT_TRUE(stage.window->tapView(bar->backButton()));
    // The stack has changed by the time the tap returns, but the control's hidden state is checked
    // only after the transition ends.
    EXPECT_EQ(navigation->topViewController(), root);
    stage.awaitTransitionEnd(navigation);
    EXPECT_TRUE(bar->backButton()->isHidden());
}

TEST(Navigation, AScreensOwnBackActionTakesTheBackControlEvenAtTheRoot) {
    Stage stage;
    auto root = stage.screen("R");
    auto navigation = std::make_shared<NavigationController>(root);
    std::shared_ptr<Object> sender;
    // The action makes the back control visible at the root, where it is otherwise hidden, and a
    // tap runs it in place of a pop. It receives the tapped button as its sender.
    root->navigationItem()->setBackAction([&](const std::shared_ptr<Object>& s) { sender = s; });
    stage.present(navigation);
    auto back = navigation->navigationBar()->backButton();
    EXPECT_FALSE(back->isHidden());
    EXPECT_TRUE(stage.window->tapView(back));
    EXPECT_EQ(sender.get(), back.get());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST(Navigation, AShowSegueFromAScreenOfTheStackPushes) {
    Stage stage;
    auto root = stage.screen("R");
    auto page = stage.screen("P");
    // The factory hands back the page made above, so the test can compare it with the new top and
    // read its log lines.
    root->registerSegue("showOTPSegue", SegueKind::Show, [page] { return page; });
    auto navigation = std::make_shared<NavigationController>(root);
    stage.present(navigation);
    ASSERT_TRUE(root->performSegueWithIdentifier("showOTPSegue", std::any()));
    EXPECT_EQ(navigation->topViewController(), page);
    EXPECT_EQ(page->navigationController(), navigation);
    stage.awaitTransitionEnd(navigation);
    // Preparation comes before the page's view loads. After that the lines match a plain push,
    // which shows that a Show segue from inside a stack does not present.
    EXPECT_EQ(*stage.log, (Steps{"R prepareForSegue showOTPSegue", "P viewDidLoad", "R viewWillDisappear",
                                 "P viewWillAppear", "R viewDidDisappear", "P viewDidAppear"}));
}

TEST(Navigation, AnUnwindPopsBackToTheScreenThatTakesTheAction) {
    Stage stage;
    auto form = stage.screen("F");
    auto page = stage.screen("P");
    auto navigation = std::make_shared<NavigationController>(form);
    bool unwound = false;
    // The unwind is split in two: the destination registers the action, and the page below
    // registers a segue naming it. "back" is the segue's identifier and "back:" the action's name,
    // which must match on both sides.
    form->registerUnwindAction("back:", [&](const std::shared_ptr<StoryboardSegue>& segue) {
        unwound = segue->destinationViewController() == form;
    });
    page->registerUnwindSegue("back", "back:");
    stage.present(navigation);
    navigation->pushViewController(page, false);
    stage.awaitTransitionEnd(navigation);
    stage.log->clear();

    ASSERT_TRUE(page->performSegueWithIdentifier("back", std::any()));
    // The action has run and the stack has been popped when performSegueWithIdentifier returns;
    // only the appearance callbacks still need the wait.
    EXPECT_TRUE(unwound);
    EXPECT_EQ(navigation->topViewController(), form);
    stage.awaitTransitionEnd(navigation);
    EXPECT_EQ(*stage.log, (Steps{"P prepareForSegue back", "P viewWillDisappear", "F viewWillAppear",
                                 "P viewDidDisappear", "F viewDidAppear"}));
}

TEST(Navigation, AnUnwindWhoseActionDismissesTakesTheWholeStackWithoutShowingTheRootAgain) {
    Stage stage;
    auto form = stage.screen("F");
    auto page = stage.screen("P");
    auto navigation = std::make_shared<NavigationController>(form);
    // The action dismisses while the unwind is still in progress, so the pop back to F and the
    // dismissal of the whole stack meet.
    form->registerUnwindAction("unwindCardInputView:", [&](const std::shared_ptr<StoryboardSegue>&) {
        form->dismissViewControllerAnimated(false, nullptr);
    });
    page->registerUnwindSegue("unwindCardInputView", "unwindCardInputView:");
    stage.present(navigation);
    // An unknown identifier is refused with false. This runs before the log is cleared, so it has
    // no part in the comparison below.
    ASSERT_TRUE(form->performSegueWithIdentifier("missing", std::any()) == false);
    navigation->pushViewController(page, false);
    stage.awaitTransitionEnd(navigation);
    stage.log->clear();

    ASSERT_TRUE(page->performSegueWithIdentifier("unwindCardInputView", std::any()));
    ASSERT_TRUE(stage.run([&] { return stage.a->presentedViewController() == nullptr; }));
    stage.awaitTransitionEnd(navigation);
    // P is the only screen of the stack that was visible, so it alone gets disappear callbacks,
    // and A takes over directly from it.
    EXPECT_EQ(*stage.log, (Steps{"P prepareForSegue unwindCardInputView", "P viewWillDisappear", "A viewWillAppear",
                                 "P viewDidDisappear", "A viewDidAppear"}))
        << "the form does not appear on the way out";
    // viewIfLoaded reads the view without causing it to load.
    EXPECT_EQ(navigation->viewIfLoaded()->window(), nullptr);
    EXPECT_EQ(page->parentViewController(), nullptr);
    EXPECT_EQ(stage.window->topViewController(), stage.a);
}

TEST(Navigation, DismissingFromAScreenOfThePresentedStackTakesTheWholeStack) {
    Stage stage;
    auto form = stage.screen("F");
    auto page = stage.screen("P");
    auto navigation = std::make_shared<NavigationController>(form);
    stage.present(navigation);
    navigation->pushViewController(page, false);
    stage.awaitTransitionEnd(navigation);
    stage.log->clear();
    // Weak pointers let the test see both objects destroyed. Its own strong pointers are dropped
    // below, so anything still keeping them alive would be the framework; form stays held because
    // the dismissal is called on it.
    std::weak_ptr<NavigationController> watch = navigation;
    std::weak_ptr<Screen> watchPage = page;
    navigation.reset();
    page.reset();

    bool dismissed = false;
    // F is below P and off screen, yet its request dismisses the navigation controller that A
    // presented, not just F or P.
    form->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    ASSERT_TRUE(stage.run([&] { return dismissed; }));
    EXPECT_EQ(*stage.log, (Steps{"P viewWillDisappear", "A viewWillAppear", "P viewDidDisappear", "A viewDidAppear"}));
    EXPECT_EQ(stage.a->presentedViewController(), nullptr);
    EXPECT_EQ(stage.a->view()->window(), stage.window);
    // The last references may go only as queued work runs, after the completion block. The result
    // is not checked here, as the two expectations below say which object stayed alive.
    MainQueue::runUntil([&] { return watch.expired() && watchPage.expired(); }, test::scaled(1s));
    EXPECT_TRUE(watch.expired()) << "nothing holds the dismissed navigation controller";
    EXPECT_TRUE(watchPage.expired());
}

TEST(Navigation, AStoryboardSceneOfANavigationControllerGivesItsStackTheStoryboard) {
    // The factory ignores the storyboard it is given and sets none on either controller, so the
    // links checked below must come from the instantiation.
    Storyboard::registerScene("NavigationScenes", "cardInputPage", [](const std::shared_ptr<Storyboard>&) {
        return std::make_shared<NavigationController>(std::make_shared<ViewController>());
    });
    auto storyboard = std::make_shared<Storyboard>("NavigationScenes", nullptr);
    auto navigation = std::dynamic_pointer_cast<NavigationController>(
        storyboard->instantiateViewControllerWithIdentifier("cardInputPage"));
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->storyboard(), storyboard);
    // Stops here when the stack is empty, since the next line reads through this pointer.
    ASSERT_TRUE(navigation->topViewController());
    EXPECT_EQ(navigation->topViewController()->storyboard(), storyboard);
}

TEST(Navigation, ReplacingTheStackOnScreenShowsTheNewTopAndLetsTheOthersGo) {
    Stage stage;
    auto root = stage.screen("R");
    auto navigation = std::make_shared<NavigationController>(root);
    stage.present(navigation);
    auto b = stage.screen("B");
    auto c = stage.screen("C");
    c->recordMoves = true;
    // The list holds C twice and a null on purpose: the repeat and the null are dropped, leaving B
    // and C.
    navigation->setViewControllers({b, c, c, nullptr}, true);
    EXPECT_EQ(navigation->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{b, c}));
    stage.awaitTransitionEnd(navigation);
    // Here didMove comes before the "did" appearance callbacks, whereas in a push it comes last. B
    // gets no appearance lines, since it goes in beneath the top.
    EXPECT_EQ(*stage.log, (Steps{"C willMove in", "C viewDidLoad", "R viewWillDisappear", "C viewWillAppear",
                                 "C didMove in", "R viewDidDisappear", "C viewDidAppear"}));
    EXPECT_EQ(root->parentViewController(), nullptr);
    EXPECT_EQ(b->parentViewController(), navigation);
    EXPECT_FALSE(b->isViewLoaded());
    // Two controllers remain, so there is a screen to go back to even though B has never been
    // shown.
    EXPECT_FALSE(navigation->navigationBar()->backButton()->isHidden());
}

}  // namespace
}  // namespace obrix::platform
