#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <obrix/Platform/Foundation/Object.h>
#include <obrix/Platform/UI/View.h>

namespace obrix::platform {

class NavigationController;
class NavigationItem;
class Storyboard;
class StoryboardSegue;
class ViewControllerTransitionCoordinator;

enum ModalPresentationStyle : std::int32_t {
    ModalPresentationStyleFullScreen = 0,
    ModalPresentationStylePageSheet = 1,
    ModalPresentationStyleFormSheet = 2,
    ModalPresentationStyleCurrentContext = 3,
    ModalPresentationStyleCustom = 4,
    ModalPresentationStyleOverFullScreen = 5,
    ModalPresentationStyleOverCurrentContext = 6,
    ModalPresentationStylePopover = 7,
    ModalPresentationStyleNone = -1,
    ModalPresentationStyleAutomatic = -2,
};

enum ModalTransitionStyle : std::int32_t {
    ModalTransitionStyleCoverVertical = 0,
    ModalTransitionStyleFlipHorizontal = 1,
    ModalTransitionStyleCrossDissolve = 2,
    ModalTransitionStylePartialCurl = 3,
};

enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

// How a segue of a scene moves to its destination.
enum class SegueKind {
    Show,         // shown: a navigation controller pushes, anything else presents
    Present,      // presents modally
    Embed,        // puts the destination in a container view when the source's view loads
    Unwind,       // goes back to the controller that takes the unwind action
    Custom,       // runs the perform step given with the segue
};

// Manages one screen's view. Subclasses override the life-cycle steps.
//
// The view is made once, on first access: loadView (the scene's view loader, or a plain window-sized view),
// then the embed segues into their container views (each reaching prepareForSegue), then viewDidLoad.
// Appearance callbacks come in the platform's order. Presenting controller B from A:
//   A viewWillDisappear (full-screen styles only), B viewWillAppear, [transition: 0.3 s when animated],
//   A viewDidDisappear (full-screen only), B viewDidAppear, completion.
// Dismissing B: B viewWillDisappear, A viewWillAppear (full-screen only), [transition],
//   B viewDidDisappear, A viewDidAppear (full-screen only), completion.
// A controller's view entering or leaving a visible window outside such a transition (added as a subview,
// the window shown) gives will- and did-appear (or disappear) at once; children follow their parent.
class ViewController : public Object {
public:
    using ViewLoader = std::function<void(ViewController& controller)>;
    using DestinationFactory = std::function<std::shared_ptr<ViewController>()>;
    using Completion = std::function<void()>;
    using UnwindAction = std::function<void(const std::shared_ptr<StoryboardSegue>& segue)>;
    using SeguePerformer = std::function<void(const std::shared_ptr<StoryboardSegue>& segue)>;

    ViewController();
    ~ViewController() override;

    // The view, loaded on first access.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { (void)view(); }
    void setView(std::shared_ptr<View> view);
    // Makes the view: the scene's view loader when one is set, else a plain 375 x 667 view.
    virtual void loadView();
    // The scene's layout step: makes the view (setView), connects outlets, registers segues.
    void setViewLoader(ViewLoader loader) { viewLoader_ = std::move(loader); }

    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    // The screen is about to take the new size (the window turns or is resized); by default the children
    // are told in turn.
    virtual void viewWillTransitionToSize(Size size, const std::shared_ptr<ViewControllerTransitionCoordinator>& coordinator);

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    std::shared_ptr<Storyboard> storyboard() const { return storyboard_; }
    void setStoryboard(std::shared_ptr<Storyboard> storyboard) { storyboard_ = std::move(storyboard); }

    // Appearance, driven by the platform; containers may drive their children's with these two.
    AppearanceState appearanceState() const { return appearanceState_; }
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Presents over the whole window from this controller's presentation host (its outermost parent). Does
    // nothing, and runs no completion, when the host is presenting already, the controller is presented or a
    // child already, or the host's view is in no window. The completion runs after the transition.
    virtual void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                       Completion completion);
    // Dismisses the controller this one presents (with everything it presents in turn), or else the presented
    // controller that this one is or lies in. The completion runs after the transition; when nothing is
    // presented it runs on the main queue at once; during a transition it waits for that transition.
    virtual void dismissViewControllerAnimated(bool animated, Completion completion);
    std::shared_ptr<ViewController> presentedViewController() const { return presentedViewController_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presentingViewController_.lock(); }
    ModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { modalPresentationStyle_ = style; }
    ModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { modalTransitionStyle_ = style; }
    bool definesPresentationContext() const { return definesPresentationContext_; }
    void setDefinesPresentationContext(bool defines) { definesPresentationContext_ = defines; }

    // The nearest navigation controller among this controller and its parents, if any.
    std::shared_ptr<NavigationController> navigationController() const;
    // What the navigation bar shows while this controller is on top; made on first use.
    std::shared_ptr<NavigationItem> navigationItem();

    // Containment. The parent holds its children; a child's parent pointer is weak.
    std::shared_ptr<ViewController> parentViewController() const;
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // Nothing to undo for a controller that is no child.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const std::shared_ptr<ViewController>&) {}
    virtual void didMoveToParentViewController(const std::shared_ptr<ViewController>&) {}

    // Segues of the scene, registered by its view loader or factory.
    void registerSegue(const std::string& identifier, SegueKind kind, DestinationFactory destination,
                       SeguePerformer performer = nullptr);
    // An embed segue into a container view of this controller's view, performed when the view loads.
    void registerEmbedSegue(const std::string& identifier, const std::shared_ptr<View>& container,
                            DestinationFactory destination);
    // An unwind segue to whichever controller takes the action.
    void registerUnwindSegue(const std::string& identifier, const std::string& action);
    // An unwind action this controller takes (the target of other scenes' unwind segues).
    void registerUnwindAction(const std::string& action, UnwindAction step);
    virtual bool canPerformUnwindSegueAction(const std::string& action, const std::shared_ptr<ViewController>& from,
                                             const std::any& sender) const;

    // Performs the scene's segue: the destination is made, prepareForSegue runs, then the transition.
    // Returns false, doing nothing, for an identifier that the scene does not have or that
    // shouldPerformSegueWithIdentifier refuses, and for an unwind that no controller takes.
    bool performSegueWithIdentifier(const std::string& identifier, const std::any& sender);
    virtual bool shouldPerformSegueWithIdentifier(const std::string&, const std::any&) { return true; }
    virtual void prepareForSegue(const std::shared_ptr<StoryboardSegue>&, const std::any&) {}
    // Called on the destination's parent during an unwind, so that a container (a navigation controller) can
    // bring the destination back on top; nothing by default.
    virtual void unwindForSegue(const std::shared_ptr<StoryboardSegue>&, const std::shared_ptr<ViewController>&) {}
    // Shows in the nearest container that shows (a navigation controller); presents when there is none.
    virtual void showViewController(const std::shared_ptr<ViewController>& controller, const std::any& sender);

private:
    friend class View;
    struct SegueTemplate {
        SegueKind kind;
        DestinationFactory destination;
        SeguePerformer performer;
        std::weak_ptr<View> container;
        std::string action;
    };
    struct PresentationRecord {
        bool covers = false;
        std::shared_ptr<View> coveredView;
        std::weak_ptr<View> coveredSuperview;
        std::size_t coveredIndex = 0;
    };

    void performEmbedSegues();
    bool performUnwind(const std::string& identifier, const std::string& action, const std::any& sender);
    std::shared_ptr<ViewController> presentationHost();
    void runAfterTransition();

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    ViewLoader viewLoader_;
    std::optional<std::string> title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<Storyboard> storyboard_;
    AppearanceState appearanceState_ = AppearanceState::Disappeared;
    bool transitionAnimated_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    std::vector<Completion> afterTransition_;
    std::shared_ptr<ViewController> presentedViewController_;
    std::weak_ptr<ViewController> presentingViewController_;
    PresentationRecord presentation_;
    ModalPresentationStyle modalPresentationStyle_ = ModalPresentationStyleAutomatic;
    ModalTransitionStyle modalTransitionStyle_ = ModalTransitionStyleCoverVertical;
    bool definesPresentationContext_ = false;
    ViewController* parent_ = nullptr;  // cleared by the parent's destructor
    std::vector<std::shared_ptr<ViewController>> children_;
    std::map<std::string, SegueTemplate> segues_;
    std::vector<std::string> embedOrder_;
    std::map<std::string, UnwindAction> unwindActions_;
};

}  // namespace obrix::platform
