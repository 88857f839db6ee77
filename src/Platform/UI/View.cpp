/*
 * Keeps the view tree and what follows from changes to it: autoresizing, layout, hit testing,
 * first responder, appearance callbacks and frame animations. A superview owns its subviews, while
 * superview_, owner_ and a recognizer's view_ are raw back pointers that have to be cleared when
 * the other end goes. frame_ takes its final value at once; an animation only adds a
 * frameAnimation_ record from which presentationFrame works out the place to show. Insertions and
 * removals begin the appearance transitions before the tree changes and end them after it. The
 * animation state is static and unlocked, so all views share it and it has to be used from one
 * thread.
 */
#include <obrix/Platform/UI/View.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/LayoutConstraint.h"

namespace obrix::platform {

namespace {

// Gathers controllers from the top of the subtree down, before any callback runs, and holds them
// strongly because a callback may change the tree.
void collectOwners(View& view, std::vector<std::shared_ptr<ViewController>>& owners) {
    if (auto owner = view.owningViewController()) owners.push_back(std::move(owner));
    for (const auto& subview : view.subviews()) collectOwners(*subview, owners);
}

// The appearance callbacks of a subtree that enters or leaves a visible window: begun before the move,
// ended after it. Controllers already in a transition (presentation, forwarding from a parent) are left out.
class AppearanceChange {
public:
    // Does nothing when visibility stays the same, so a move between two places in visible windows
    // sends no appearance callbacks.
    AppearanceChange(View& subtree, bool wasVisible, bool willBeVisible) : appearing_(willBeVisible) {
        if (wasVisible == willBeVisible) return;
        std::vector<std::shared_ptr<ViewController>> owners;
        collectOwners(subtree, owners);
        for (const auto& owner : owners) {
            auto state = owner->appearanceState();
            // Beginning a controller also begins its children whose views are placed. When the
            // loop reaches such a child it is already in transition and is skipped, so it is begun
            // once and its parent ends it.
            bool begin = appearing_ ? state == AppearanceState::Disappeared : state == AppearanceState::Appeared;
            if (!begin) continue;
            owner->beginAppearanceTransition(appearing_, false);
            begun_.push_back(owner);
        }
    }
    // Has to be called once the tree is in its new shape; there is no destructor to do it, and a
    // controller left out of it would stay in the Appearing or Disappearing state.
    void finish() {
        for (const auto& owner : begun_) owner->endAppearanceTransition();
        begun_.clear();
    }

private:
    bool appearing_;
    std::vector<std::shared_ptr<ViewController>> begun_;
};

// Parents hear before their subviews. The list is copied because a step may add or remove
// subviews.
void notifyTree(View& view, void (*step)(View&)) {
    step(view);
    auto subviews = view.subviews();
    for (const auto& subview : subviews) notifyTree(*subview, step);
}

// One beginAnimations block that is not committed yet. The views in moved are weak, so an open
// block does not keep a removed view alive.
struct PendingAnimation {
    View::AnimationInfo info;
    std::shared_ptr<void> delegate;
    std::function<void()> didStop;
    std::vector<std::weak_ptr<View>> moved;  // views whose frame changed in it
};

// Committed animations until they stop, by the order of their commits.
std::vector<std::pair<std::uint64_t, View::AnimationInfo>>& runningList() {
    static std::vector<std::pair<std::uint64_t, View::AnimationInfo>> running;
    return running;
}

// Durations of the animation blocks being run (animateWithDuration), innermost last.
std::vector<double>& blockDurations() {
    static std::vector<double> durations;
    return durations;
}

// Declared ahead because openAnimationDuration uses both accessors before their definitions.
std::vector<PendingAnimation>& animationStack();

// The duration of the animation that a change made now belongs to, if any.
bool& animationsEnabled();

// A block of animateWithDuration wins over an open beginAnimations, and the innermost of each kind
// counts: a 0.3 block inside a 1.0 beginAnimations gives 0.3. A result of 0 is possible and means
// a change without animation to setFrame.
std::optional<double> openAnimationDuration() {
    if (!animationsEnabled()) return std::nullopt;
    if (!blockDurations().empty()) return blockDurations().back();
    if (!animationStack().empty()) return animationStack().back().info.duration;
    return std::nullopt;
}

std::vector<PendingAnimation>& animationStack() {
    static std::vector<PendingAnimation> stack;
    return stack;
}

bool& animationsEnabled() {
    static bool enabled = true;
    return enabled;
}

// Rounds to the nearest millisecond, so 0.25 gives 250 and 0.0006 gives 1. The negated test also
// sends NaN to zero.
std::chrono::milliseconds toDelay(double seconds) {
    if (!(seconds > 0) || !animationsEnabled()) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000)));
}

}  // namespace

View::View() = default;

View::View(Rect frame) : frame_(frame) {}

// Subviews and recognizers may be held elsewhere and outlive this view, so their raw pointers to
// it are cleared.
View::~View() {
    for (const auto& subview : subviews_) subview->superview_ = nullptr;
    for (const auto& recognizer : gestureRecognizers_) recognizer->view_ = nullptr;
}

// Stores the new frame at once, records where an animation starts, and resizes the subviews only
// when the size changed; a pure move leaves their frames and the layout flag alone.
void View::setFrame(Rect frame) {
    const Size oldSize = frame_.size;
    if (frame.size != frame_.size) needsLayout_ = true;
    if (auto duration = openAnimationDuration(); duration && *duration > 0 && frame != frame_) {
        // A block starts from what is on screen now, beginAnimations only when asked to. With no
        // block open the duration came from the stack, so back() has an entry.
        const bool fromCurrent = !blockDurations().empty() || animationStack().back().info.beginsFromCurrentState;
        frameAnimation_ = FrameAnimation{fromCurrent ? presentationFrame() : frame_, std::chrono::steady_clock::now(),
                                         *duration};
        // Only beginAnimations moves are noted, since commitAnimations restarts their clock and
        // may give them another duration. A block's duration is already final here.
        if (blockDurations().empty()) {
            if (auto self = sharedAs<View>()) animationStack().back().moved.push_back(self);
        }
    } else {
        // A change outside an animation, one of zero duration or one to the same frame ends a
        // running animation, and the view shows at frame_.
        frameAnimation_.reset();
    }
    frame_ = frame;
    // Runs after frame_ is stored, because resizeSubviews takes the new size from it. The subviews
    // go through setFrame too and so join the same animation.
    if (oldSize != frame_.size) resizeSubviews(oldSize);
}

namespace {

// One axis of a subview within a superview that grew by delta: the flexible parts among margin-before,
// size and margin-after take the change in proportion to their lengths (equally when all are zero).
void resizeAxis(double& origin, double& length, double oldSuper, double delta, bool flexBefore, bool flexSize,
                bool flexAfter) {
    if (!flexBefore && !flexSize && !flexAfter) return;
    double before = origin;
    double after = oldSuper - origin - length;
    // With a superview of 100 growing by 40 and a subview at 20 that is 60 long, the margin after
    // is 20. If size and margin after are flexible the weights are 80, so the length gains 40 * 60
    // / 80 = 30 and becomes 90, and the margin becomes 30.
    double weights = (flexBefore ? before : 0) + (flexSize ? length : 0) + (flexAfter ? after : 0);
    int flexible = int(flexBefore) + int(flexSize) + int(flexAfter);
    auto share = [&](bool flex, double part) {
        if (!flex) return 0.0;
        // The weights are zero when the flexible parts have no length, and can be negative when
        // the subview reaches past the superview's edge; the change is then split equally.
        return weights > 0 ? delta * part / weights : delta / flexible;
    };
    origin += share(flexBefore, before);
    // The margin after is not stored: it takes whatever origin and length leave. A shrinking
    // superview can bring the length down to 0 but not below.
    length = std::max(0.0, length + share(flexSize, length));
}

}  // namespace

void View::resizeSubviews(Size oldSize) {
    if (!autoresizesSubviews_) return;
    const double dw = frame_.width() - oldSize.width;
    const double dh = frame_.height() - oldSize.height;
    auto subviews = subviews_;
    for (const auto& subview : subviews) {
        // Reads frame_ as the new size, so it has to be called after the frame changed, with the
        // size from before. A subview without a mask keeps its frame.
        const std::uint64_t mask = subview->autoresizingMask_;
        if (mask == ViewAutoresizingNone) continue;
        Rect f = subview->frame_;
        resizeAxis(f.origin.x, f.size.width, oldSize.width, dw, mask & ViewAutoresizingFlexibleLeftMargin,
                   mask & ViewAutoresizingFlexibleWidth, mask & ViewAutoresizingFlexibleRightMargin);
        resizeAxis(f.origin.y, f.size.height, oldSize.height, dh, mask & ViewAutoresizingFlexibleTopMargin,
                   mask & ViewAutoresizingFlexibleHeight, mask & ViewAutoresizingFlexibleBottomMargin);
        // The test matters: setFrame with an unchanged frame would drop the subview's running
        // animation. The call carries the resize on to deeper levels.
        if (f != subview->frame_) subview->setFrame(f);
    }
}

// The frame to show at this moment. A finished record may stay in place, as any time past the
// duration gives frame_. The division relies on setFrame and commitAnimations keeping only records
// with a duration above zero.
Rect View::presentationFrame() const {
    if (!frameAnimation_) return frame_;
    const auto& a = *frameAnimation_;
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - a.start).count() / a.duration;
    if (t >= 1) return frame_;
    // Eases in and out: a quarter of the time gives 0.0625 * 2.5 = 0.15625, so a move from 0 to
    // 100 stands at 15.625 then.
    t = t * t * (3 - 2 * t);
    auto mix = [t](double from, double to) { return from + (to - from) * t; };
    return Rect(mix(a.from.x(), frame_.x()), mix(a.from.y(), frame_.y()), mix(a.from.width(), frame_.width()),
                mix(a.from.height(), frame_.height()));
}

// Resizes around the centre: a frame at (10, 10) of 100 by 50 given bounds of 60 by 30 moves to
// (30, 20). The bounds origin only shifts the coordinates the subviews are placed in.
void View::setBounds(Rect bounds) {
    // Read first, as the centre follows from the frame that is replaced below.
    Point c = center();
    const Size oldSize = frame_.size;
    boundsOrigin_ = bounds.origin;
    if (bounds.size != frame_.size) needsLayout_ = true;
    frame_ = Rect(c.x - bounds.width() / 2, c.y - bounds.height() / 2, bounds.width(), bounds.height());
    if (oldSize != frame_.size) resizeSubviews(oldSize);
}

// Only the origin changes, so neither layout nor autoresizing is needed.
void View::setCenter(Point c) { frame_.origin = {c.x - frame_.width() / 2, c.y - frame_.height() / 2}; }

std::shared_ptr<View> View::superview() const {
    return superview_ ? std::static_pointer_cast<View>(superview_->weak_from_this().lock()) : nullptr;
}

// Climbs to the root, which counts only if it is a Window; a detached tree gives null, and a
// window gives itself.
std::shared_ptr<Window> View::window() const {
    const View* top = this;
    while (top->superview_) top = top->superview_;
    auto window = dynamic_cast<const Window*>(top);
    return window ? std::const_pointer_cast<Window>(window->sharedAs<Window>()) : nullptr;
}

// Looks at the window's hidden flag alone, not at hidden views on the way up to it.
bool View::inVisibleWindow() const {
    auto w = window();
    return w && !w->isHidden();
}

// A view counts as its own descendant, which is how insertSubview refuses a view into itself and
// how a removed view that is itself first responder is found. Null gives false.
bool View::isDescendantOfView(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

// SIZE_MAX stands for the end; insertSubview brings it down to the length of the list.
void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, SIZE_MAX); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    // A view cannot go into itself or into its own subtree.
    if (!view || isDescendantOfView(view.get())) return;
    std::shared_ptr<View> keep = view;
    // Both windows are read before the links change, since the callbacks below depend on comparing
    // them.
    auto oldWindow = view->window();
    auto newWindow = window();
    // Begins the callbacks while the view is still in its old place.
    AppearanceChange change(*view, view->inVisibleWindow(), inVisibleWindow());
    // The first responder belongs to a window, so it is given up when the view goes to another one
    // or to none. A move within one window keeps it.
    if (oldWindow && oldWindow != newWindow) {
        auto responder = oldWindow->firstResponder();
        if (responder && responder->isDescendantOfView(view.get())) responder->resignFirstResponder();
    }
    const bool sameSuperview = view->superview_ == this;
    if (view->superview_) {
        auto& siblings = view->superview_->subviews_;
        auto it = std::find(siblings.begin(), siblings.end(), view);
        if (it != siblings.end()) {
            auto position = static_cast<std::size_t>(it - siblings.begin());
            // The index refers to the list before the removal. Moving A to 2 in A B C D leaves B C
            // D, and index 1 then gives B A C D, with A before C as asked.
            if (sameSuperview && index != SIZE_MAX && index > position) --index;
            siblings.erase(it);
        }
    }
    // Clamped after the removal, which may have shortened this same list.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = this;
    // A change of order under the same superview is not reported as a move.
    if (!sameSuperview) view->didMoveToSuperview();
    if (oldWindow != newWindow) view->notifyWindowChange();
    // Comes last, so that controllers hear they have appeared when the view is linked and has had
    // its window callbacks.
    change.finish();
}

void View::removeFromSuperview() {
    if (!superview_) return;
    auto oldWindow = window();
    AppearanceChange change(*this, inVisibleWindow(), false);
    // Has to come before superview_ is cleared: resignFirstResponder finds the window by climbing
    // from the responder, and that path would be cut.
    if (oldWindow) {
        auto responder = oldWindow->firstResponder();
        if (responder && responder->isDescendantOfView(this)) responder->resignFirstResponder();
    }
    auto& siblings = superview_->subviews_;
    std::shared_ptr<View> self;  // keeps this view alive until the end of the move
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; });
    if (it != siblings.end()) {
        self = *it;
        siblings.erase(it);
    }
    superview_ = nullptr;
    // The links are gone by now, so the callback sees no superview.
    didMoveToSuperview();
    if (oldWindow) notifyWindowChange();
    change.finish();
}

// Wraps a visibility change that is not a move in the tree. The caller names both states, as the
// new one does not hold until change has run.
void View::changeAppearance(bool wasVisible, bool willBeVisible, const std::function<void()>& change) {
    AppearanceChange appearance(*this, wasVisible, willBeVisible);
    change();
    appearance.finish();
}

void View::notifyWindowChange() {
    notifyTree(*this, [](View& v) { v.didMoveToWindow(); });
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // Turns A B C into A C B for B. The end of the list is the front, which hitTest asks first. No
    // move callbacks are sent, as the superview stays.
    std::rotate(it, it + 1, subviews_.end());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // The mirror case: C in A B C goes to the start and gives C A B.
    std::rotate(subviews_.begin(), it, it + 1);
}

// Depth first, starting with this view, so with duplicate tags the first match in that order is
// returned.
std::shared_ptr<View> View::viewWithTag(std::int64_t tag) {
    if (tag_ == tag) return sharedAs<View>();
    for (const auto& subview : subviews_)
        if (auto found = subview->viewWithTag(tag)) return found;
    return nullptr;
}

void View::setHidden(bool hidden) { hidden_ = hidden; }

void View::setAlpha(double alpha) { alpha_ = std::clamp(alpha, 0.0, 1.0); }

void View::setBackgroundColor(std::shared_ptr<Color> color) { backgroundColor_ = std::move(color); }

// The nearest colour set on this view or above it; a tree without one gets the blue of 0, 122,
// 255.
std::shared_ptr<Color> View::tintColor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->tintColor_) return v->tintColor_;
    return Color::colorWithRed(0, 122.0 / 255, 1, 1);
}

void View::setTintColor(std::shared_ptr<Color> color) { tintColor_ = std::move(color); }

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the work, so a size change made during layout flags the view again for
        // the next call. Constraints come first, and layoutSubviews sees the frames they gave.
        needsLayout_ = false;
        LayoutConstraint::applyConstraints(*this);
        layoutSubviews();
    }
    // The walk goes on even if this view needed nothing, since a subview may be flagged alone.
    // Copying here takes in subviews added by layoutSubviews.
    auto subviews = subviews_;
    for (const auto& subview : subviews) subview->layoutIfNeeded();
}

// Ignores the proposed size, so sizeToFit leaves a view that does not override this as it is.
Size View::sizeThatFits(Size) const { return frame_.size; }

void View::sizeToFit() {
    Size fitted = sizeThatFits(frame_.size);
    setFrame(Rect(frame_.origin, fitted));
}

std::shared_ptr<View> View::hitTest(Point point) {
    // This test guards the whole subtree: a hidden, disabled or almost transparent view hides its
    // subviews from touches, and parts of a subview outside this view's bounds cannot be hit.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(point)) return nullptr;
    // From the last subview to the first, so the one drawn on top gets the touch where siblings
    // overlap.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& subview = *it;
        // Into the subview's coordinates: (25, 40) in a subview at (20, 30) whose bounds start at
        // (0, 50) becomes (5, 60).
        Point inner{point.x - subview->frame_.x() + subview->boundsOrigin_.x,
                    point.y - subview->frame_.y() + subview->boundsOrigin_.y};
        if (auto hit = subview->hitTest(inner)) return hit;
    }
    return sharedAs<View>();
}

bool View::pointInside(Point point) const { return bounds().containsPoint(point); }

Point View::convertPointToView(Point point, const View* view) const {
    // Climbs until it meets the target, which is enough when that is this view or an ancestor.
    for (const View* v = this; v && v != view; v = v->superview_) {
        if (!v->superview_ && view) {
            // Reached the root without meeting the target: go down to it.
            return view->convertPointFromView(point, nullptr);
        }
        // Undoes the step hitTest makes on the way down: (5, 60) in that subview becomes (25, 40)
        // again.
        point = {point.x - v->boundsOrigin_.x + v->frame_.x(), point.y - v->boundsOrigin_.y + v->frame_.y()};
        if (!v->superview_) return point;
    }
    return point;
}

Point View::convertPointFromView(Point point, const View* view) const {
    Point root = view ? view->convertPointToView(point, nullptr) : point;
    // Root coordinates down to this view.
    std::vector<const View*> chain;
    // Holds the views from this one up to just below the root; they are then walked from the top
    // down.
    for (const View* v = this; v->superview_; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* v = *it;
        root = {root.x - v->frame_.x() + v->boundsOrigin_.x, root.y - v->frame_.y() + v->boundsOrigin_.y};
    }
    return root;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recognizer belongs to one view, so adding it here takes it from the old one. That clears
    // view_, which is why the pointer is set last.
    if (recognizer->view_ && recognizer->view_ != this) {
        if (auto old = recognizer->view_->sharedAs<View>()) old->removeGestureRecognizer(recognizer);
    }
    if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) == gestureRecognizers_.end())
        gestureRecognizers_.push_back(recognizer);
    recognizer->view_ = this;
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    // A recognizer of another view is left untouched.
    if (it == gestureRecognizers_.end()) return;
    (*it)->view_ = nullptr;
    gestureRecognizers_.erase(it);
}

bool View::handleTap(Point) { return false; }

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    auto w = window();
    if (!w) return false;
    auto current = w->firstResponder();
    if (current.get() == this) return true;
    // The current responder has to give way first; if it refuses, it stays and this view gets
    // nothing.
    if (current && !current->resignFirstResponder()) return false;
    w->firstResponder_ = sharedAs<View>();
    return true;
}

bool View::resignFirstResponder() {
    auto w = window();
    // Clears the window's reference only if it points here. The result is true even for a view
    // that was not first responder.
    if (w && w->firstResponder().get() == this) w->firstResponder_.reset();
    return true;
}

bool View::isFirstResponder() const {
    auto w = window();
    return w && w->firstResponder().get() == this;
}

// Acts only when the first responder lies in this subtree, this view included; otherwise it
// returns false and changes nothing. The argument has no effect.
bool View::endEditing(bool) {
    auto w = window();
    if (!w) return false;
    auto responder = w->firstResponder();
    if (!responder || !responder->isDescendantOfView(this)) return false;
    return responder->resignFirstResponder();
}

std::shared_ptr<ViewController> View::owningViewController() const {
    return owner_ ? owner_->sharedAs<ViewController>() : nullptr;
}

std::string View::dumpDetails() const { return ""; }

void View::draw(Canvas&) const {}

void View::animateWithDuration(double duration, const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    // The duration is in force only while animations runs, so nested calls stack up and the outer
    // duration returns afterwards. Frame changes inside start at once.
    blockDurations().push_back(duration);
    if (animations) animations();
    blockDurations().pop_back();
    // Completion always goes through the main queue, even with a zero delay, and is told true.
    MainQueue::after(toDelay(duration), [completion = std::move(completion)] {
        if (completion) completion(true);
    });
}

// Opens a level on the stack; the setters below act on the innermost one and do nothing when none
// is open. The second argument is not used.
void View::beginAnimations(const std::optional<std::string>& animationID, std::shared_ptr<void>) {
    PendingAnimation animation;
    animation.info.identifier = animationID;
    animationStack().push_back(std::move(animation));
}

void View::setAnimationDuration(double duration) {
    if (!animationStack().empty()) animationStack().back().info.duration = duration;
}

void View::setAnimationCurve(ViewAnimationCurve curve) {
    if (!animationStack().empty()) animationStack().back().info.curve = curve;
}

void View::setAnimationBeginsFromCurrentState(bool fromCurrentState) {
    if (!animationStack().empty()) animationStack().back().info.beginsFromCurrentState = fromCurrentState;
}

void View::setAnimationDelegate(std::shared_ptr<void> delegate) {
    if (!animationStack().empty()) animationStack().back().delegate = std::move(delegate);
}

void View::setAnimationDidStopSelector(std::function<void()> step) {
    if (!animationStack().empty()) animationStack().back().didStop = std::move(step);
}

// One switch for all views: while it is off, new frame changes jump and new delays are zero.
// Animations already recorded are not stopped.
void View::setAnimationsEnabled(bool enabled) { animationsEnabled() = enabled; }

bool View::areAnimationsEnabled() { return animationsEnabled(); }

void View::commitAnimations() {
    if (animationStack().empty()) return;
    PendingAnimation animation = std::move(animationStack().back());
    animationStack().pop_back();
    // The moves run from the commit for the duration as it stands now.
    const auto now = std::chrono::steady_clock::now();
    for (const auto& weak : animation.moved) {
        auto view = weak.lock();
        // The view may be gone, or a later plain setFrame may have ended its animation.
        if (!view || !view->frameAnimation_) continue;
        view->frameAnimation_->start = now;
        view->frameAnimation_->duration = animation.info.duration;
        // The duration may have been set to zero after the move; dropping the record shows the
        // final frame and keeps presentationFrame from dividing by zero.
        if (!(animation.info.duration > 0)) view->frameAnimation_.reset();
    }
    static std::uint64_t commits = 0;
    // A number of its own lets the timer remove exactly this entry, as several commits may share
    // an identifier.
    const std::uint64_t number = ++commits;
    runningList().emplace_back(number, animation.info);
    // The delegate is captured only to keep it alive until the animation stops. The entry goes
    // before the step runs, so the step no longer sees it as running.
    MainQueue::after(toDelay(animation.info.duration), [number, delegate = animation.delegate, step = animation.didStop] {
        std::erase_if(runningList(), [number](const auto& entry) { return entry.first == number; });
        if (step) step();
    });
}

// Copies in the order of the commits. Blocks of animateWithDuration are not entered in this list.
std::vector<View::AnimationInfo> View::runningAnimations() {
    std::vector<AnimationInfo> running;
    for (const auto& entry : runningList()) running.push_back(entry.second);
    return running;
}

}  // namespace obrix::platform
