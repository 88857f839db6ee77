#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <obrix/Platform/Foundation/Object.h>
#include <obrix/Platform/UI/Geometry.h>

namespace obrix::platform {

class View;

enum GestureRecognizerState : std::int32_t {
    GestureRecognizerStatePossible = 0,
    GestureRecognizerStateBegan = 1,
    GestureRecognizerStateChanged = 2,
    GestureRecognizerStateEnded = 3,
    GestureRecognizerStateCancelled = 4,
    GestureRecognizerStateFailed = 5,
    GestureRecognizerStateRecognized = GestureRecognizerStateEnded,
};

// Recognises a gesture on its view and sends its actions to its targets (held weakly) with itself as sender.
class GestureRecognizer : public Object {
public:
    using Action = std::function<void(const std::shared_ptr<Object>& sender)>;

    GestureRecognizer() = default;
    // A target and one of its member functions as the action.
    template <class T>
    GestureRecognizer(const std::shared_ptr<T>& target, void (T::*action)(const std::shared_ptr<Object>&)) {
        addTarget(target, action);
    }

    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(const std::shared_ptr<Object>&)) {
        std::weak_ptr<T> weak = target;
        addTarget(std::weak_ptr<void>(target), [weak, action](const std::shared_ptr<Object>& sender) {
            if (auto t = weak.lock()) ((*t).*action)(sender);
        });
    }
    // A target that is gone is skipped; an empty target always runs the action.
    void addTarget(std::weak_ptr<void> target, Action action);

    std::shared_ptr<View> view() const;
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // When true (the default), a recognised gesture keeps the touch from the views under it.
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    GestureRecognizerState state() const { return state_; }
    // Where the gesture was last recognised, in the view's coordinates.
    Point locationInView(const View* view) const;

    // A tap at a point in window coordinates reached this recognizer's view; returns whether it recognised.
    virtual bool recognizeTap(Point pointInWindow);

protected:
    void sendActions();
    GestureRecognizerState state_ = GestureRecognizerStatePossible;
    Point location_;  // window coordinates

private:
    friend class View;
    struct Target {
        std::weak_ptr<void> target;
        bool hasTarget;
        Action action;
    };
    View* view_ = nullptr;  // cleared by the view's destructor
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    std::vector<Target> targets_;
};

}  // namespace obrix::platform
