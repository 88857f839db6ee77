#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <obrix/Platform/UI/View.h>

namespace obrix::platform {

using ControlEvents = std::uint64_t;
inline constexpr ControlEvents ControlEventTouchDown = 1ULL << 0;
inline constexpr ControlEvents ControlEventTouchDownRepeat = 1ULL << 1;
inline constexpr ControlEvents ControlEventTouchDragInside = 1ULL << 2;
inline constexpr ControlEvents ControlEventTouchDragOutside = 1ULL << 3;
inline constexpr ControlEvents ControlEventTouchDragEnter = 1ULL << 4;
inline constexpr ControlEvents ControlEventTouchDragExit = 1ULL << 5;
inline constexpr ControlEvents ControlEventTouchUpInside = 1ULL << 6;
inline constexpr ControlEvents ControlEventTouchUpOutside = 1ULL << 7;
inline constexpr ControlEvents ControlEventTouchCancel = 1ULL << 8;
inline constexpr ControlEvents ControlEventValueChanged = 1ULL << 12;
inline constexpr ControlEvents ControlEventPrimaryActionTriggered = 1ULL << 13;
inline constexpr ControlEvents ControlEventEditingDidBegin = 1ULL << 16;
inline constexpr ControlEvents ControlEventEditingChanged = 1ULL << 17;
inline constexpr ControlEvents ControlEventEditingDidEnd = 1ULL << 18;
inline constexpr ControlEvents ControlEventEditingDidEndOnExit = 1ULL << 19;
inline constexpr ControlEvents ControlEventAllTouchEvents = 0x0FFFULL;
inline constexpr ControlEvents ControlEventAllEditingEvents = 0xF0000ULL;
inline constexpr ControlEvents ControlEventAllEvents = 0xFFFFFFFFULL;

// A view that sends actions to targets (held weakly) for control events, with itself as the sender.
// A tap on an enabled control sends touch-down, then touch-up-inside; a disabled control takes the tap and
// sends nothing.
class Control : public View {
public:
    using Action = std::function<void(const std::shared_ptr<Object>& sender)>;
    using View::View;

    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(const std::shared_ptr<Object>&),
                   ControlEvents events) {
        std::weak_ptr<T> weak = target;
        addTarget(std::weak_ptr<void>(target), [weak, action](const std::shared_ptr<Object>& sender) {
            if (auto t = weak.lock()) ((*t).*action)(sender);
        }, events);
    }
    // A target that is gone is skipped; an empty target always runs the action.
    void addTarget(std::weak_ptr<void> target, Action action, ControlEvents events);
    // Removes the target's actions for those events (every target's when target is null).
    void removeTarget(const void* target, ControlEvents events);
    ControlEvents allControlEvents() const;

    virtual void sendActionsForControlEvents(ControlEvents events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }

    bool handleTap(Point pointInWindow) override;
    std::string dumpDetails() const override;

private:
    struct Target {
        std::weak_ptr<void> target;
        const void* identity;
        Action action;
        ControlEvents events;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
};

}  // namespace obrix::platform
