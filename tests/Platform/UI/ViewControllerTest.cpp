/*
 * Checks the life of view controllers by comparing the exact order of the callbacks that recording
 * screens write into a shared log. The tests load views, show them in a window, embed, present,
 * dismiss and unwind, and then look at the log together with the parent, presenter and superview
 * links. Links change at the call, while completions arrive later through the main queue, so tests
 * start an action, run the queue until a flag is set and then compare. Clearing the log between
 * phases keeps each comparison to one transition.
 */
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/StoryboardSegue.h"
#include "support/TestTime.h"
#include "support/RecordingScreen.h"

namespace obrix::platform {
namespace {

using namespace std::chrono_literals;
using Log = std::shared_ptr<std::vector<std::string>>;

using Screen = RecordingScreen;

using Stage = RecordingStage;

using Steps = std::vector<std::string>;

// The second access must return the same view and add no second viewDidLoad to the log.
TEST(ViewLoading, LoadsOnceOnFirstAccessThenViewDidLoad) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto screen = std::make_shared<Screen>("S", log);
    EXPECT_FALSE(screen->isViewLoaded());
    auto first = screen->view();
    auto second = screen->view();
    EXPECT_EQ(first, second);
    EXPECT_EQ(*log, Steps{"S viewDidLoad"});
    EXPECT_EQ(first->owningViewController(), screen);
}

TEST(ViewLoading, TheWindowShowsItsRootWithAppearanceCallbacks) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto root = std::make_shared<Screen>("R", log);
    // Setting the root loads its view and gives it the window's size even while the window is
    // hidden; the appearance callbacks wait for makeKeyAndVisible.
    window->setRootViewController(root);
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(*log, Steps{"R viewDidLoad"}) << "nothing appears in a hidden window";
    window->makeKeyAndVisible();
    EXPECT_EQ(*log, (Steps{"R viewDidLoad", "R viewWillAppear", "R viewDidAppear"}));
    EXPECT_TRUE(window->isKeyWindow());
}

TEST(EmbedSegue, PerformedWhenTheContainersViewLoadsBeforeViewDidLoad) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto parent = std::make_shared<Screen>("P", log);
    std::shared_ptr<View> container;
    std::shared_ptr<Screen> embedded;
    // The loader captures the locals by reference and runs at the parent->view() call below, so
    // container and embedded stay null until then.
    parent->setViewLoader([&](ViewController& vc) {
        auto root = std::make_shared<View>(Rect(0, 0, 375, 667));
        container = std::make_shared<View>(Rect(0, 100, 375, 300));
        root->addSubview(container);
        vc.setView(root);
        // The assignment inside the factory keeps the made controller for the checks and returns
        // it to the segue in one step.
        vc.registerEmbedSegue("paymentList", container, [&] { return embedded = std::make_shared<Screen>("L", log); });
    });
    EXPECT_TRUE(log->empty()) << "nothing is made before the view is needed";
    parent->view();
    // The child is prepared and loaded while the parent's loader is being carried out, so by the
    // time the parent gets viewDidLoad its embedded child is in place.
    EXPECT_EQ(*log, (Steps{"P prepareForSegue paymentList", "L viewDidLoad", "P viewDidLoad"}));
    ASSERT_TRUE(embedded);
    EXPECT_EQ(parent->lastSegue->destinationViewController(), embedded);
    EXPECT_EQ(parent->lastSegue->sourceViewController(), parent);
    EXPECT_EQ(embedded->parentViewController(), parent);
    EXPECT_EQ(embedded->view()->superview(), container);
    // The embedded view fills the container's bounds, not its frame: the container sits at y 100
    // in its superview, but the child starts at 0 with the size 375 x 300.
    EXPECT_EQ(embedded->view()->frame(), Rect(0, 0, 375, 300));
    EXPECT_FALSE(parent->performSegueWithIdentifier("paymentList", {})) << "embed segues are not performed by hand";
}

// The embedded child has no appearance of its own here. Adding the parent's view to a visible tree
// drives both, with parent and child interleaved: both get viewWillAppear before either gets
// viewDidAppear.
TEST(EmbedSegue, ChildrenAppearWithTheirParent) {
    Stage stage;
    auto parent = stage.screen("P");
    auto child = stage.screen("C");
    parent->setViewLoader([&](ViewController& vc) {
        auto root = std::make_shared<View>();
        vc.setView(root);
        // The root view is its own container here, so the child's view goes straight into the
        // parent's view.
        vc.registerEmbedSegue("list", root, [&] { return child; });
    });
    stage.a->view()->addSubview(parent->view());  // added as a subview, as the chooser is
    EXPECT_EQ(*stage.log, (Steps{"P prepareForSegue list", "C viewDidLoad", "P viewDidLoad", "P viewWillAppear",
                                 "C viewWillAppear", "P viewDidAppear", "C viewDidAppear"}));
}

TEST(Appearance, AViewAddedToOrRemovedFromAVisibleWindowAppearsOrDisappears) {
    Stage stage;
    auto chooser = stage.screen("B");
    // Loading the view now and clearing the log keeps viewDidLoad out of the appearance checks
    // below.
    chooser->view();
    stage.log->clear();
    stage.a->view()->addSubview(chooser->view());
    EXPECT_EQ(*stage.log, (Steps{"B viewWillAppear", "B viewDidAppear"}));
    stage.log->clear();
    // The view is already in this superview, so it is taken out and put back within one window; a
    // disappear and appear pair here would be wrong.
    stage.a->view()->addSubview(chooser->view());
    EXPECT_TRUE(stage.log->empty()) << "moving within the window is no appearance";
    chooser->view()->removeFromSuperview();
    EXPECT_EQ(*stage.log, (Steps{"B viewWillDisappear", "B viewDidDisappear"}));
}

// Runs each style with and without animation and expects the same callbacks, since animation may
// change the timing but not the order. A full-screen presentation takes the presenter through
// disappear and appear as well; the other two styles leave it in the window, so A logs nothing.
TEST(Presentation, AppearanceAndCompletionOrderOfPresentAndDismiss) {
    struct Case {
        const char* name;
        ModalPresentationStyle style;
        Steps present;
        Steps dismiss;
    };
    const std::vector<Case> cases = {
        {"full screen", ModalPresentationStyleFullScreen,
         {"B viewDidLoad", "A viewWillDisappear", "B viewWillAppear", "A viewDidDisappear", "B viewDidAppear",
          "completion"},
         {"B viewWillDisappear", "A viewWillAppear", "B viewDidDisappear", "A viewDidAppear", "completion"}},
        {"over full screen keeps the presenter on screen", ModalPresentationStyleOverFullScreen,
         {"B viewDidLoad", "B viewWillAppear", "B viewDidAppear", "completion"},
         {"B viewWillDisappear", "B viewDidDisappear", "completion"}},
        {"automatic (a sheet) keeps the presenter on screen", ModalPresentationStyleAutomatic,
         {"B viewDidLoad", "B viewWillAppear", "B viewDidAppear", "completion"},
         {"B viewWillDisappear", "B viewDidDisappear", "completion"}},
    };
    for (bool animated : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (animated ? " animated" : " not animated"));
            Stage stage;
            auto b = stage.screen("B");
            b->setModalPresentationStyle(c.style);
            bool presented = false;
            // The completion writes to the same log as the screens, which lets one comparison
            // prove that it comes after the last appearance callback.
            stage.a->presentViewController(b, animated, [&] {
                stage.log->push_back("completion");
                presented = true;
            });
            // These links and isBeingPresented hold as soon as the call returns, before the
            // completion has run and also when animated is false.
            EXPECT_EQ(stage.a->presentedViewController(), b);
            EXPECT_EQ(b->presentingViewController(), stage.a);
            EXPECT_TRUE(b->isBeingPresented());
            ASSERT_TRUE(stage.run([&] { return presented; }));
            EXPECT_EQ(*stage.log, c.present);
            EXPECT_EQ(stage.window->subviews().back(), b->view()) << "the presented view is on top";
            // The presented view takes the window's full bounds in all three styles, the sheet
            // included.
            EXPECT_EQ(b->view()->frame(), stage.window->bounds());
            const bool covered = c.style == ModalPresentationStyleFullScreen;
            EXPECT_EQ(stage.a->view()->window() == nullptr, covered) << "a full-screen presentation covers A";

            stage.log->clear();
            bool dismissed = false;
            // B dismisses itself here, although A is the one that presented it; the request ends
            // A's presentation.
            b->dismissViewControllerAnimated(animated, [&] {
                stage.log->push_back("completion");
                dismissed = true;
            });
            ASSERT_TRUE(stage.run([&] { return dismissed; }));
            EXPECT_EQ(*stage.log, c.dismiss);
            EXPECT_EQ(stage.a->presentedViewController(), nullptr);
            EXPECT_EQ(b->presentingViewController(), nullptr);
            EXPECT_EQ(b->view()->superview(), nullptr);
            // After full screen this proves that A's view was put back, and after the other styles
            // that it was left in place.
            EXPECT_EQ(stage.a->view()->superview(), stage.window) << "A is back in the window";
        }
    }
}

// A refused presentation leaves the links as they were and drops its completion. The two refusals
// differ in cause: A already has a presented controller, and L's view is not in a window.
TEST(Presentation, RefusedWhenThePresenterIsBusyOrOffScreen) {
    Stage stage;
    auto b = stage.screen("B");
    auto c = stage.screen("C");
    bool done = false;
    stage.a->presentViewController(b, false, [&] { done = true; });
    // The first presentation has not completed yet, so being busy counts from the call and not
    // from the completion.
    stage.a->presentViewController(c, false, [&] { FAIL() << "A is presenting already"; });
    EXPECT_EQ(stage.a->presentedViewController(), b);
    ASSERT_TRUE(stage.run([&] { return done; }));

    auto loose = stage.screen("L");
    loose->presentViewController(c, false, [] { FAIL() << "L's view is in no window"; });
    EXPECT_EQ(loose->presentedViewController(), nullptr);
    // Completions come later through the main queue, so without running it for a while the FAIL in
    // the lambdas above could not fire.
    test::expectQuietFor(50ms);  // a refused presentation's completion would run now
}

TEST(Presentation, DismissingWithNothingPresentedStillCompletes) {
    Stage stage;
    bool completed = false;
    stage.a->dismissViewControllerAnimated(true, [&] { completed = true; });
    // Even with nothing to dismiss the completion is not run inside the call, so callers can rely
    // on one order in both cases.
    EXPECT_FALSE(completed);
    EXPECT_TRUE(stage.run([&] { return completed; }));
}

TEST(Presentation, DismissDuringThePresentationWaitsForIt) {
    Stage stage;
    auto b = stage.screen("B");
    b->setModalPresentationStyle(ModalPresentationStyleFullScreen);
    std::vector<std::string> order;
    stage.a->presentViewController(b, true, [&] { order.push_back("presented"); });
    // This call comes while B is still being presented. It must neither be lost nor overtake the
    // first completion, hence the check of order and of both final appearance states.
    stage.a->dismissViewControllerAnimated(true, [&] { order.push_back("dismissed"); });
    ASSERT_TRUE(stage.run([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (Steps{"presented", "dismissed"}));
    EXPECT_EQ(stage.a->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(b->appearanceState(), AppearanceState::Disappeared);
}

TEST(Presentation, AChildOfThePresentedControllerDismissesIt) {
    Stage stage;
    auto holder = stage.screen("N");
    auto form = stage.screen("F");
    // Both steps are needed: the child link carries the dismiss request and the appearance
    // callbacks, and the subview puts the form's view into the holder's tree.
    holder->addChildViewController(form);
    holder->view()->addSubview(form->view());
    bool done = false;
    stage.a->presentViewController(holder, false, [&] { done = true; });
    ASSERT_TRUE(stage.run([&] { return done; }));
    EXPECT_EQ(form->appearanceState(), AppearanceState::Appeared) << "children follow their parent";
    done = false;
    // The form was not presented itself, so the request has to climb to its parent, which A
    // presented, and takes that whole controller away.
    form->dismissViewControllerAnimated(false, [&] { done = true; });
    ASSERT_TRUE(stage.run([&] { return done; }));
    EXPECT_EQ(stage.a->presentedViewController(), nullptr);
    EXPECT_EQ(form->appearanceState(), AppearanceState::Disappeared);
}

TEST(Containment, RemovingAControllerThatIsNoChildChangesNothing) {
    Stage stage;
    auto loose = stage.screen("L");
    // L has never had a parent, so this must return without touching anything.
    loose->removeFromParentViewController();
    EXPECT_EQ(loose->parentViewController(), nullptr);

    auto child = stage.screen("C");
    stage.a->addChildViewController(child);
    EXPECT_EQ(stage.a->childViewControllers().size(), 1u);
    child->removeFromParentViewController();
    EXPECT_TRUE(stage.a->childViewControllers().empty());
    EXPECT_EQ(child->parentViewController(), nullptr);
}

// A sender type of the test's own, to show that any copyable value passes through the segue
// unchanged.
struct Payload {
    std::string value;
};

TEST(Segues, PerformedByIdentifierWithPrepareAndTheSender) {
    Stage stage;
    std::shared_ptr<Screen> destination;
    // The factory runs when the segue is performed, so destination is still null after the unknown
    // identifier has been refused.
    stage.a->registerSegue("showOTPSegue", SegueKind::Present, [&] { return destination = stage.screen("D"); });
    EXPECT_FALSE(stage.a->performSegueWithIdentifier("unknown", {}));
    auto payload = std::make_shared<Payload>(Payload{"acs"});
    ASSERT_TRUE(stage.a->performSegueWithIdentifier("showOTPSegue", payload));
    ASSERT_TRUE(destination);
    // The pointer form of any_cast gives null on a type mismatch instead of throwing. The type
    // must match exactly, so the lookup asks for the shared pointer that was passed and not for
    // Payload.
    auto sent = std::any_cast<std::shared_ptr<Payload>>(&stage.a->lastSender);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(*sent, payload);
    EXPECT_EQ(stage.a->lastSegue->destinationViewController(), destination);
    // The destination logs to the same stage, so a view loaded too early would put its viewDidLoad
    // in front.
    EXPECT_EQ(stage.log->front(), "A prepareForSegue showOTPSegue") << "prepare comes before the destination loads";
    EXPECT_EQ(stage.a->presentedViewController(), destination);
}

// Builds the chain A presents F presents P, then unwinds from P. The action is found by its name
// on F, runs during performSegueWithIdentifier, and the controller F presented is dismissed
// afterwards.
TEST(Segues, AnUnwindReachesTheControllerThatTakesTheAction) {
    Stage stage;
    auto form = stage.screen("F");
    auto page = stage.screen("P");
    form->setModalPresentationStyle(ModalPresentationStyleFullScreen);
    bool unwound = false;
    form->registerUnwindAction("unwindCardInputView:", [&](const std::shared_ptr<StoryboardSegue>& segue) {
        unwound = segue->sourceViewController() == page && segue->destinationViewController() == form;
    });
    // The two strings differ: the first identifies the segue on the page, the second, with its
    // colon, is the action name and must equal the one the form registered.
    page->registerUnwindSegue("unwindCardInputView", "unwindCardInputView:");
    page->registerUnwindSegue("nowhere", "noSuchAction:");
    bool shown = false;
    stage.a->presentViewController(form, false, [&] { shown = true; });
    ASSERT_TRUE(stage.run([&] { return shown; }));
    shown = false;
    form->presentViewController(page, false, [&] { shown = true; });
    ASSERT_TRUE(stage.run([&] { return shown; }));

    // No controller in the chain registered noSuchAction:, so the segue is not performed and the
    // page stays presented for the next check.
    EXPECT_FALSE(page->performSegueWithIdentifier("nowhere", {}));
    EXPECT_TRUE(page->performSegueWithIdentifier("unwindCardInputView", {}));
    EXPECT_TRUE(unwound);
    // The action has already run at this point, but the dismissal ends later, so its result is
    // waited for.
    ASSERT_TRUE(stage.run([&] { return form->presentedViewController() == nullptr; })) << "what F presented goes";
}

// Nothing is presented here, so there is nothing to dismiss. The page and the form are siblings,
// and the container they share is told to bring the form forward.
TEST(Segues, AnUnwindToASiblingGoesThroughTheirContainer) {
    // Records the unwind request instead of acting on it, so the test sees that the container was
    // asked and which child it was given.
    class Container : public Screen {
    public:
        using Screen::Screen;
        void unwindForSegue(const std::shared_ptr<StoryboardSegue>& segue,
                            const std::shared_ptr<ViewController>& destination) override {
            // The form was added first, so it is the front child; the suffix appears in the log
            // when the destination is the form and not the page.
            note("unwindForSegue " + segue->identifier() + (destination == childViewControllers().front() ? " to F" : ""));
        }
    };
    Stage stage;
    auto container = std::make_shared<Container>("N", stage.log);
    auto form = stage.screen("F");
    auto page = stage.screen("P");
    container->addChildViewController(form);
    container->addChildViewController(page);
    form->registerUnwindAction("unwindCardInputView:", [&](const std::shared_ptr<StoryboardSegue>&) {
        form->note("unwindCardInputView:");
    });
    page->registerUnwindSegue("unwindCardInputView", "unwindCardInputView:");
    ASSERT_TRUE(page->performSegueWithIdentifier("unwindCardInputView", {}));
    // The action on F runs before the container is asked to change what it shows.
    EXPECT_EQ(*stage.log, (Steps{"P prepareForSegue unwindCardInputView", "F unwindCardInputView:",
                                 "N unwindForSegue unwindCardInputView to F"}));
}

// Gives each test a bundle folder on disk with one storyboard file in it. The lookup needs that
// file, while the scenes themselves come from registerScene.
class StoryboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from deleting each other's
        // folder.
        folder_ = std::filesystem::temp_directory_path() / ("obrix-storyboard-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "Main.storyboard") << "scenes are registered in code\n";
        bundle_ = std::make_shared<Bundle>(folder_.string());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
    std::shared_ptr<Bundle> bundle_;
};

TEST_F(StoryboardTest, FoundByNameInABundleWithScenesByIdentifier) {
    auto log = std::make_shared<std::vector<std::string>>();
    // Registration is static and takes no bundle, so the factory can outlive this test; it
    // captures log by value to keep it alive.
    Storyboard::registerScene("Main", "PaymentModal", [log](const std::shared_ptr<Storyboard>&) {
        return std::make_shared<Screen>("M", log);
    });
    EXPECT_EQ(Storyboard::storyboardWithName("Other", bundle_), nullptr) << "no such storyboard in the bundle";
    auto noBundle = std::make_shared<Bundle>((folder_ / "missing").string());
    // Main has a registered scene by now, which shows that registration alone is not enough
    // without the file in the bundle.
    EXPECT_EQ(Storyboard::storyboardWithName("Main", noBundle), nullptr);

    auto storyboard = Storyboard::storyboardWithName("Main", bundle_);
    ASSERT_TRUE(storyboard);
    auto first = storyboard->instantiateViewControllerWithIdentifier("PaymentModal");
    auto second = storyboard->instantiateViewControllerWithIdentifier("PaymentModal");
    ASSERT_TRUE(first);
    EXPECT_NE(first, second) << "each instantiation makes a new controller";
    // The controller keeps a link to the storyboard that made it, which the factory above did not
    // set itself.
    EXPECT_EQ(first->storyboard(), storyboard);
    EXPECT_EQ(storyboard->instantiateViewControllerWithIdentifier("unknown"), nullptr);
    EXPECT_TRUE(log->empty()) << "views load later, on first access";
}

// Both ways of choosing, a tap on the button and a direct chooseAction, must end in the same
// sequence: the alert goes, then the handler runs once.
TEST(Alerts, AChosenActionDismissesTheAlertThenRunsItsHandler) {
    for (bool byTap : {false, true}) {
        SCOPED_TRACE(byTap ? "tapped" : "chosen");
        Stage stage;
        auto alert = AlertController::alertControllerWithTitle(std::string("Card Error"),
                                                               std::string("Please provide valid card Info"),
                                                               AlertControllerStyleAlert);
        std::vector<std::string> order;
        alert->addAction(AlertAction::actionWithTitle(std::string("Continue"), AlertActionStyleCancel,
                                                      [&](const std::shared_ptr<AlertAction>& action) {
                                                          order.push_back("handler " + *action->title());
                                                          // A handler may present something else, which would
                                                          // be refused while the alert still counted as
                                                          // presented.
                                                          EXPECT_EQ(stage.a->presentedViewController(), nullptr);
                                                      }));
        bool shown = false;
        stage.a->presentViewController(alert, true, [&] { shown = true; });
        ASSERT_TRUE(stage.run([&] { return shown; }));
        EXPECT_TRUE(stage.log->empty()) << "the screen under an alert stays on screen";
        auto action = alert->actionWithTitle("Continue");
        ASSERT_TRUE(action);
        EXPECT_EQ(action->style(), AlertActionStyleCancel);
        if (byTap)
            ASSERT_TRUE(stage.window->tapView(alert->actionButtons().at(0)));
        else
            ASSERT_TRUE(alert->chooseAction(action));
        // The first choice has been taken even though its handler may not have run yet, so a
        // second one is refused and cannot run the handler again.
        EXPECT_FALSE(alert->chooseAction(action)) << "one choice per alert";
        ASSERT_TRUE(stage.run([&] { return !order.empty(); }));
        EXPECT_EQ(order, Steps{"handler Continue"});
    }
}

}  // namespace
}  // namespace obrix::platform
