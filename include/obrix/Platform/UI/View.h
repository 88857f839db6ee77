#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <obrix/Platform/Foundation/Object.h>
#include <obrix/Platform/UI/Color.h>
#include <obrix/Platform/UI/Geometry.h>
#include <obrix/Platform/UI/Layer.h>

typedef struct _GtkWidget GtkWidget;

namespace obrix::platform {

class Canvas;
class GestureRecognizer;
class ViewController;
class Window;

// How a view follows a change of its superview's size: the flexible parts share the change in proportion to
// their sizes; the others keep theirs.
enum ViewAutoresizing : std::uint64_t {
    ViewAutoresizingNone = 0,
    ViewAutoresizingFlexibleLeftMargin = 1 << 0,
    ViewAutoresizingFlexibleWidth = 1 << 1,
    ViewAutoresizingFlexibleRightMargin = 1 << 2,
    ViewAutoresizingFlexibleTopMargin = 1 << 3,
    ViewAutoresizingFlexibleHeight = 1 << 4,
    ViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum ViewAnimationCurve : std::int32_t {
    ViewAnimationCurveEaseInOut = 0,
    ViewAnimationCurveEaseIn = 1,
    ViewAnimationCurveEaseOut = 2,
    ViewAnimationCurveLinear = 3,
};

// A rectangle of the screen in a retained tree. Lives and changes on the main queue only.
//
// Subviews are ordered back to front: the last one is the topmost. A view holds its subviews strongly and its
// superview weakly. Moving a subtree into or out of a visible window gives the view controllers that own views
// in it their appearance callbacks (see ViewController). Views must be made with std::make_shared.
class View : public Object {
public:
    View();
    explicit View(Rect frame);
    ~View() override;

    // Geometry. The frame is in the superview's coordinates; the bounds keep the frame's size.
    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    Rect bounds() const { return Rect(boundsOrigin_, frame_.size); }
    void setBounds(Rect bounds);
    Point center() const { return {frame_.midX(), frame_.midY()}; }
    // The frame as it shows at this moment: between the old and the new frame while an animation moves
    // the view (ease in and out), the frame itself otherwise.
    Rect presentationFrame() const;
    void setCenter(Point center);

    // The tree.
    std::shared_ptr<View> superview() const;
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Adds the view as the topmost subview, taking it from its old superview; a view already here moves to
    // the top. Adding a view to itself or to one of its own subviews does nothing.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;  // true for the view itself
    std::shared_ptr<Window> window() const;
    std::shared_ptr<View> viewWithTag(std::int64_t tag);

    // Look.
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    const std::shared_ptr<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::shared_ptr<Color> color);
    // The own tint colour, else the superview's; blue at the root.
    std::shared_ptr<Color> tintColor() const;
    void setTintColor(std::shared_ptr<Color> color);
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }

    // Redraw and layout requests. Layout runs on layoutIfNeeded (the window runs it before a tap and a dump).
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsLayout() { needsLayout_ = true; }
    // Applied to this view whenever its superview's size changes (when the superview autoresizes subviews).
    std::uint64_t autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(std::uint64_t mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Whether the view is placed by its frame (true, the default) or by layout constraints (false; see
    // LayoutConstraint), which the layout pass then applies.
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates) { translatesMask_ = translates; }

    // Touches. Hidden views, views with alpha below 0.01 and views that do not take touches are skipped.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    // The topmost visible view at the point (in this view's coordinates) that takes touches, or nothing.
    virtual std::shared_ptr<View> hitTest(Point point);
    virtual bool pointInside(Point point) const;
    // Between this view's coordinates and another view's of the same tree (the root's when view is null).
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }
    // A tap that reached this view (or one of its subviews that did not take it); the point is in window
    // coordinates. Returns whether the view took it; by default views pass it to their superview.
    virtual bool handleTap(Point pointInWindow);

    // First responder: one per window.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // Resigns the first responder among this view and its subviews; returns whether one resigned.
    bool endEditing(bool force);

    // The view controller whose root view this is, if any.
    std::shared_ptr<ViewController> owningViewController() const;

    // Extra attributes for the tree dump, each as " name=value" (texts, images, states).
    virtual std::string dumpDetails() const;
    // Draws the view's own content in its bounds, for the picture of the screen: after the background
    // colour, before the subviews and the layer's border, clipped and faded with the view. Nothing by default.
    virtual void draw(Canvas& canvas) const;
    // A toolkit widget that paints this view's content itself (a web page): a desktop window places it at
    // the view's frame while the view shows in it, and gives it back to its old parent after. None by default.
    virtual GtkWidget* desktopWidget() const { return nullptr; }

    // Animations. The changes made by the block take effect at once; the completion (finished = true) runs
    // on the main queue once the duration has passed.
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = nullptr);
    // The begin/commit form: changes between the two are one animation, named by its identifier. The did-stop
    // step runs on the main queue once the duration (0.2 s unless set, read at the commit) has passed; the
    // delegate is kept until then. A frame change begins from what shows at that moment when the animation
    // begins from the current state, else from the old frame.
    static void beginAnimations(const std::optional<std::string>& animationID, std::shared_ptr<void> context);
    static void setAnimationDuration(double duration);
    static void setAnimationCurve(ViewAnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
    static void setAnimationDelegate(std::shared_ptr<void> delegate);
    static void setAnimationDidStopSelector(std::function<void()> step);
    static void commitAnimations();
    // With animations off, changes still take effect at once and completions and did-stop steps still run
    // on the main queue, but without waiting for the durations.
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    struct AnimationInfo {
        std::optional<std::string> identifier;
        double duration = 0.2;
        bool beginsFromCurrentState = false;
        ViewAnimationCurve curve = ViewAnimationCurveEaseInOut;
    };
    // The committed begin/commit animations that have not stopped yet, oldest first.
    static std::vector<AnimationInfo> runningAnimations();

protected:
    // Runs the change with the appearance callbacks of this subtree's controllers around it.
    void changeAppearance(bool wasVisible, bool willBeVisible, const std::function<void()>& change);
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

private:
    friend class ViewController;
    friend class Window;

    bool inVisibleWindow() const;
    void resizeSubviews(Size oldSize);
    void notifyWindowChange();

    Rect frame_;
    struct FrameAnimation {
        Rect from;
        std::chrono::steady_clock::time_point start;
        double duration = 0;
    };
    std::optional<FrameAnimation> frameAnimation_;
    Point boundsOrigin_;
    View* superview_ = nullptr;  // cleared by the superview's destructor
    std::vector<std::shared_ptr<View>> subviews_;
    ViewController* owner_ = nullptr;  // cleared by the owner's destructor
    bool hidden_ = false;
    double alpha_ = 1;
    std::shared_ptr<Color> backgroundColor_;
    std::shared_ptr<Color> tintColor_;
    Layer layer_;
    std::int64_t tag_ = 0;
    bool needsDisplay_ = false;
    bool needsLayout_ = true;
    std::uint64_t autoresizingMask_ = ViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;

    bool translatesMask_ = true;

protected:
    bool userInteractionEnabled_ = true;
};

}  // namespace obrix::platform
