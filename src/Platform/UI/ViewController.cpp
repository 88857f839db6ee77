/*
 * Runs a controller's life: loading its view on demand, appearance states, modal presentation,
 * parent and child links, and segues. A presentation or dismissal has two halves: the first begins
 * the appearance transitions at once, the second ends them on the main queue, after 300 ms or with
 * no delay when not animated. A presenter owns what it presents and is referred to weakly in
 * return; a parent owns its children, which point back with a raw parent_. Begin and end of an
 * appearance transition have to be paired, and both are passed on to children. A dismissal asked
 * for during a transition waits in afterTransition_.
 */
#include <obrix/Platform/UI/ViewController.h>

#include <algorithm>
#include <chrono>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/StoryboardSegue.h"

namespace obrix::platform {

namespace {

constexpr std::chrono::milliseconds transitionDuration(300);

std::chrono::milliseconds durationFor(bool animated) {
    return animated ? transitionDuration : std::chrono::milliseconds(0);
}

// With these styles the presenter leaves the window and gets appearance callbacks; with any other
// it stays in place below and hears nothing.
bool coversPresenter(ModalPresentationStyle style) {
    return style == ModalPresentationStyleFullScreen || style == ModalPresentationStyleCurrentContext;
}

}  // namespace

ViewController::ViewController() = default;

ViewController::~ViewController() {
    // The view and the children may outlive this controller. The checks matter because either may
    // have been given to another owner in the meantime.
    if (view_ && view_->owner_ == this) view_->owner_ = nullptr;
    for (const auto& child : children_)
        if (child->parent_ == this) child->parent_ = nullptr;
}

std::shared_ptr<View> ViewController::view() {
    // loadingView_ stops recursion: code that asks for the view while it is being loaded gets what
    // is set so far, possibly null.
    if (view_ || loadingView_) return view_;
    loadingView_ = true;
    loadView();
    // Used when loadView sets nothing, so view_ is not null from here on.
    if (!view_) setView(std::make_shared<View>(Rect(0, 0, 375, 667)));
    // Comes before viewDidLoad, so embedded children are already in place when it runs.
    performEmbedSegues();
    loadingView_ = false;
    viewDidLoad();
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view is released before the new one is claimed, which also works when both are the
    // same view.
    if (view_ && view_->owner_ == this) view_->owner_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->owner_ = this;
}

void ViewController::loadView() {
    // The loader has to hand its view over through setView; view() fills in an empty one
    // otherwise.
    if (viewLoader_) viewLoader_(*this);
}

// A repeated begin in the same direction is ignored, but the opposite one is accepted midway:
// Disappearing can turn into Appearing, and a single end then settles it as Appeared.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    if (isAppearing) {
        if (appearanceState_ == AppearanceState::Appeared || appearanceState_ == AppearanceState::Appearing) return;
        appearanceState_ = AppearanceState::Appearing;
    } else {
        if (appearanceState_ == AppearanceState::Disappeared || appearanceState_ == AppearanceState::Disappearing)
            return;
        appearanceState_ = AppearanceState::Disappearing;
    }
    // Kept for endAppearanceTransition, which takes no argument but passes the flag to its
    // callbacks.
    transitionAnimated_ = animated;
    // A callback may drop the last other reference to this controller.
    auto keep = sharedAs<ViewController>();
    if (isAppearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    auto children = children_;
    // A child takes part only if its view is loaded and placed; view_ is read directly so that
    // asking does not load it.
    for (const auto& child : children)
        if (child->view_ && child->view_->superview_) child->beginAppearanceTransition(isAppearing, animated);
}

void ViewController::endAppearanceTransition() {
    auto keep = sharedAs<ViewController>();
    if (appearanceState_ == AppearanceState::Appearing) {
        // The state is settled before the callback, so code in viewDidAppear finds the controller
        // already Appeared.
        appearanceState_ = AppearanceState::Appeared;
        // On screen in its final place: laid out before it hears so.
        if (view_) view_->layoutIfNeeded();
        viewDidAppear(transitionAnimated_);
    } else if (appearanceState_ == AppearanceState::Disappearing) {
        appearanceState_ = AppearanceState::Disappeared;
        viewDidDisappear(transitionAnimated_);
    } else {
        // With no transition open the call has no effect, and the children are not asked either.
        return;
    }
    auto children = children_;
    for (const auto& child : children) {
        auto state = child->appearanceState_;
        // Only children in a transition are ended; one added later, or without a placed view, has
        // none to end.
        if (state == AppearanceState::Appearing || state == AppearanceState::Disappearing)
            child->endAppearanceTransition();
    }
}

// Climbs to the nearest controller that defines a presentation context, or else to the topmost
// parent, so a child presents on behalf of its container.
std::shared_ptr<ViewController> ViewController::presentationHost() {
    auto host = sharedAs<ViewController>();
    while (host && !host->definesPresentationContext_ && host->parent_) host = host->parentViewController();
    return host;
}

// A refused presentation returns silently, without calling completion. It is refused when the host
// already presents something, the controller is already presented or has a parent, or the host's
// view is not in a window.
void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           Completion completion) {
    auto presenter = presentationHost();
    if (!controller || !presenter || controller == presenter) return;
    if (presenter->presentedViewController_ || controller->presentingViewController_.lock() || controller->parent_)
        return;
    auto window = presenter->view_ ? presenter->view_->window() : nullptr;
    if (!window) return;

    // Linked before the view loads, so that viewDidLoad can already find the presenter.
    presenter->presentedViewController_ = controller;
    controller->presentingViewController_ = presenter;
    controller->beingPresented_ = true;
    // A fresh record, so nothing remains from an earlier presentation of the same controller.
    controller->presentation_ = PresentationRecord{};
    controller->presentation_.covers = coversPresenter(controller->modalPresentationStyle_);

    // Loads the view first, which puts viewDidLoad ahead of all appearance callbacks.
    auto presentedView = controller->view();
    if (controller->presentation_.covers) presenter->beginAppearanceTransition(false, animated);
    presentedView->setFrame(window->bounds());
    // Begun by hand before the view enters the window: addSubview then finds the controller
    // Appearing and leaves it alone. Otherwise it would begin and end the transition at once,
    // ahead of the delay.
    controller->beginAppearanceTransition(true, animated);
    window->addSubview(presentedView);

    // The closure holds both controllers, so they live until the transition ends.
    MainQueue::after(durationFor(animated), [presenter, controller, completion = std::move(completion)] {
        auto& record = controller->presentation_;
        if (record.covers && presenter->view_ && presenter->view_->superview_) {
            // The covered screen leaves the window until its presented controller goes.
            auto superview = presenter->view_->superview();
            auto& siblings = superview->subviews_;
            // The position is noted before the removal, so that dismissal can put the view back at
            // the same depth among its siblings.
            record.coveredIndex =
                static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), presenter->view_) - siblings.begin());
            record.coveredSuperview = superview;
            record.coveredView = presenter->view_;
            // The presenter is Disappearing by now, so the removal sends it no callbacks of its
            // own; the end call below delivers viewDidDisappear.
            presenter->view_->removeFromSuperview();
        }
        if (record.covers) presenter->endAppearanceTransition();
        controller->endAppearanceTransition();
        // Cleared before completion runs, so a dismissal from there starts at once and need not
        // wait.
        controller->beingPresented_ = false;
        if (completion) completion();
        controller->runAfterTransition();
    });
}

void ViewController::dismissViewControllerAnimated(bool animated, Completion completion) {
    std::shared_ptr<ViewController> presenter;
    std::shared_ptr<ViewController> presented;
    // A controller that presents something dismisses that. Otherwise the nearest presented
    // controller among itself and its parents goes, so a child can close the whole screen it is
    // in.
    if (presentedViewController_) {
        presenter = sharedAs<ViewController>();
        presented = presentedViewController_;
    } else {
        for (auto v = sharedAs<ViewController>(); v; v = v->parentViewController()) {
            if (auto p = v->presentingViewController_.lock()) {
                presenter = p;
                presented = v;
                break;
            }
        }
    }
    if (!presented || !presenter) {
        // With nothing to dismiss, completion still runs, but later on the main queue and not
        // within this call.
        if (completion) MainQueue::async(std::move(completion));
        return;
    }
    if (presented->beingPresented_ || presented->beingDismissed_) {
        // One transition at a time: this one waits for the running one.
        auto self = sharedAs<ViewController>();
        // The waiting call starts over with a new search, since the transition before it may have
        // changed who presents whom.
        presented->afterTransition_.push_back([self, animated, completion = std::move(completion)]() mutable {
            self->dismissViewControllerAnimated(animated, std::move(completion));
        });
        return;
    }

    presented->beingDismissed_ = true;
    // Everything stacked above goes too. If A presents B and B presents C, dismissing from A
    // collects B, C, and C is begun before B. One that is already covered is Disappeared and
    // ignores the call.
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto c = presented; c; c = c->presentedViewController_) chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->beginAppearanceTransition(false, animated);

    auto& record = presented->presentation_;
    if (record.covers) {
        // Begun before its view returns, so that insertSubview does not start a second transition
        // for it. The view goes back now, to be in place while the presented one leaves.
        presenter->beginAppearanceTransition(true, animated);
        if (auto superview = record.coveredSuperview.lock(); superview && record.coveredView)
            superview->insertSubview(record.coveredView, record.coveredIndex);
        // Drops the extra strong reference once the view is back in the tree.
        record.coveredView.reset();
    }

    MainQueue::after(durationFor(animated), [presenter, presented, chain, completion = std::move(completion)] {
        // The views go while their controllers are still Disappearing, so the removal adds no
        // callbacks; then each ends and hears viewDidDisappear outside the window.
        for (const auto& c : chain)
            if (c->view_) c->view_->removeFromSuperview();
        for (const auto& c : chain) c->endAppearanceTransition();
        if (presented->presentation_.covers) presenter->endAppearanceTransition();
        // Checked because the presenter may hold another controller by now.
        if (presenter->presentedViewController_ == presented) presenter->presentedViewController_.reset();
        for (const auto& c : chain) {
            // The whole chain is unlinked, not just its first controller, so each can be presented
            // again; presentViewController refuses one that still has a presenter.
            c->presentingViewController_.reset();
            c->presentedViewController_.reset();
        }
        presented->beingDismissed_ = false;
        if (completion) completion();
        presented->runAfterTransition();
    });
}

void ViewController::runAfterTransition() {
    // Taken out first, so a step that has to wait again can add itself to the member list without
    // disturbing this loop.
    auto pending = std::move(afterTransition_);
    afterTransition_.clear();
    for (auto& step : pending) step();
}

// Starts with this controller, so a navigation controller finds itself. Only parents are climbed,
// not presenters.
std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (const ViewController* v = this; v; v = v->parent_)
        if (auto navigation = dynamic_cast<const NavigationController*>(v))
            return std::const_pointer_cast<NavigationController>(navigation->sharedAs<NavigationController>());
    return nullptr;
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>();
    return navigationItem_;
}

std::shared_ptr<ViewController> ViewController::parentViewController() const {
    return parent_ ? parent_->sharedAs<ViewController>() : nullptr;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this || child->parent_ == this) return;
    // A child has one parent, so it leaves the old one first. This method sends only the will-move
    // callback; the caller sends didMoveToParentViewController once the view is placed, as
    // performEmbedSegues does.
    if (child->parent_) child->removeFromParentViewController();
    child->willMoveToParentViewController(sharedAs<ViewController>());
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    if (!parent_) return;
    // The parent's list may hold the last reference, and the erase below would then destroy this
    // controller midway. The child's view stays where it is.
    auto keep = sharedAs<ViewController>();
    auto& siblings = parent_->children_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; }),
                   siblings.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

void ViewController::registerSegue(const std::string& identifier, SegueKind kind, DestinationFactory destination,
                                   SeguePerformer performer) {
    // Registering an identifier again replaces the earlier segue, of whatever kind.
    segues_[identifier] = SegueTemplate{kind, std::move(destination), std::move(performer), {}, {}};
}

void ViewController::registerEmbedSegue(const std::string& identifier, const std::shared_ptr<View>& container,
                                        DestinationFactory destination) {
    // The container is held weakly, so it has to be alive when the view loads or the segue is
    // skipped.
    segues_[identifier] = SegueTemplate{SegueKind::Embed, std::move(destination), nullptr, container, {}};
    // Embeds run in the order of registration. A repeated identifier keeps its first place and is
    // not run twice.
    if (std::find(embedOrder_.begin(), embedOrder_.end(), identifier) == embedOrder_.end())
        embedOrder_.push_back(identifier);
}

void ViewController::registerUnwindSegue(const std::string& identifier, const std::string& action) {
    // No destination is stored, because performUnwind searches for it when the segue runs.
    segues_[identifier] = SegueTemplate{SegueKind::Unwind, nullptr, nullptr, {}, action};
}

void ViewController::registerUnwindAction(const std::string& action, UnwindAction step) {
    unwindActions_[action] = std::move(step);
}

bool ViewController::canPerformUnwindSegueAction(const std::string& action, const std::shared_ptr<ViewController>&,
                                                 const std::any&) const {
    return unwindActions_.count(action) != 0;
}

void ViewController::performEmbedSegues() {
    auto self = sharedAs<ViewController>();
    if (!self) return;  // not owned by a shared_ptr yet (view accessed in a constructor): no segues can run
    for (const auto& identifier : embedOrder_) {
        auto it = segues_.find(identifier);
        // The identifier may have been registered again as another kind since it entered the list.
        if (it == segues_.end() || it->second.kind != SegueKind::Embed) continue;
        auto container = it->second.container.lock();
        auto destination = it->second.destination ? it->second.destination() : nullptr;
        if (!container || !destination) continue;
        auto segue = std::make_shared<StoryboardSegue>(identifier, SegueKind::Embed, self, destination);
        // Before destination->view(), so the destination can be given its data before its view
        // loads.
        prepareForSegue(segue, std::any());
        addChildViewController(destination);
        auto childView = destination->view();
        childView->setFrame(container->bounds());
        container->addSubview(childView);
        // Sent last, when the child is linked and its view sits in the container.
        destination->didMoveToParentViewController(self);
    }
}

bool ViewController::performSegueWithIdentifier(const std::string& identifier, const std::any& sender) {
    auto it = segues_.find(identifier);
    // Embed segues run only while the view loads, so asking for one here fails like an unknown
    // identifier.
    if (it == segues_.end() || it->second.kind == SegueKind::Embed) return false;
    // Asked before the destination is made, so a refusal creates no controller.
    if (!shouldPerformSegueWithIdentifier(identifier, sender)) return false;
    auto self = sharedAs<ViewController>();
    if (!self) return false;
    if (it->second.kind == SegueKind::Unwind) return performUnwind(identifier, it->second.action, sender);
    auto destination = it->second.destination ? it->second.destination() : nullptr;
    if (!destination) return false;
    auto segue = std::make_shared<StoryboardSegue>(identifier, it->second.kind, self, destination, it->second.performer);
    prepareForSegue(segue, sender);
    segue->perform();
    return true;
}

bool ViewController::performUnwind(const std::string& identifier, const std::string& action, const std::any& sender) {
    auto self = sharedAs<ViewController>();
    // Up the parents and presenting controllers, asking each and then its other children.
    std::shared_ptr<ViewController> destination;
    std::shared_ptr<ViewController> previous;
    for (auto v = self; v && !destination;) {
        // Each controller on the way up is asked before its children, and the children from the
        // newest to the oldest. For a child of P that R presented, the order is the child, P, P's
        // other children, then R.
        if (v->canPerformUnwindSegueAction(action, self, sender)) {
            destination = v;
            break;
        }
        for (auto it = v->children_.rbegin(); it != v->children_.rend(); ++it) {
            // The search came up through this child, which has already been asked.
            if (*it == previous) continue;
            if ((*it)->canPerformUnwindSegueAction(action, self, sender)) {
                destination = *it;
                break;
            }
        }
        previous = v;
        auto next = v->parentViewController();
        // Leaves for the presenter only where there is no parent.
        v = next ? next : v->presentingViewController();
    }
    if (!destination) return false;
    auto segue = std::make_shared<StoryboardSegue>(identifier, SegueKind::Unwind, self, destination);
    prepareForSegue(segue, sender);
    auto step = destination->unwindActions_.find(action);
    // The destination may have accepted without a registered step, so a missing one is not an
    // error.
    if (step != destination->unwindActions_.end() && step->second) step->second(segue);
    // Lets the parent bring the destination into view, after the step has run.
    if (auto container = destination->parentViewController()) container->unwindForSegue(segue, destination);
    // Anything the destination still presents goes.
    if (destination->presentedViewController_ && !destination->presentedViewController_->beingDismissed_)
        destination->dismissViewControllerAnimated(true, nullptr);
    return true;
}

// Hands the request to the parent; a controller without one presents it, animated and with no
// completion.
void ViewController::showViewController(const std::shared_ptr<ViewController>& controller, const std::any& sender) {
    if (auto parent = parentViewController()) {
        parent->showViewController(controller, sender);
        return;
    }
    presentViewController(controller, true, nullptr);
}

void ViewController::viewWillTransitionToSize(Size size,
                                              const std::shared_ptr<ViewControllerTransitionCoordinator>& coordinator) {
    // Passes the same size to each child; the copy allows a child to leave during the call.
    auto children = children_;
    for (const auto& child : children) child->viewWillTransitionToSize(size, coordinator);
}

}  // namespace obrix::platform
