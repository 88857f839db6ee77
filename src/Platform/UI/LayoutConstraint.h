#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

class View;

enum LayoutAttribute : std::int32_t {
    LayoutAttributeLeft = 1,
    LayoutAttributeRight = 2,
    LayoutAttributeTop = 3,
    LayoutAttributeBottom = 4,
    LayoutAttributeLeading = 5,
    LayoutAttributeTrailing = 6,
};

// One edge of a view pinned to the same kind of edge of another view of its tree (its superview or a
// sibling): first.edge = second.edge + constant. Only equality between edges is offered; that is what the
// screens need. A constraint holds its views weakly; while active, the platform holds it.
//
// Active constraints are applied when a view they concern is laid out (layoutIfNeeded), to the views that do
// not turn their autoresizing masks into constraints: a view pinned on both edges of an axis spans between
// them; pinned on one, it keeps its size on that axis and moves. Main queue only.
class LayoutConstraint : public Object {
public:
    // first.firstAttribute = second.secondAttribute + constant.
    static std::shared_ptr<LayoutConstraint> constraintWithItem(const std::shared_ptr<View>& first,
                                                                LayoutAttribute firstAttribute,
                                                                const std::shared_ptr<View>& second,
                                                                LayoutAttribute secondAttribute, double constant);
    // Pins first's edge to the same edge of second.
    static std::shared_ptr<LayoutConstraint> pin(const std::shared_ptr<View>& first, LayoutAttribute attribute,
                                                 const std::shared_ptr<View>& second, double constant = 0);

    static void activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    // The active constraints whose first or second view is this one.
    static std::vector<std::shared_ptr<LayoutConstraint>> constraintsAffecting(const View* view);
    // Sets the frames of the subviews of container that active constraints place; the layout pass calls it.
    static void applyConstraints(View& container);

    bool isActive() const { return active_; }
    void setActive(bool active);
    std::shared_ptr<View> firstItem() const { return first_.lock(); }
    std::shared_ptr<View> secondItem() const { return second_.lock(); }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    double constant() const { return constant_; }
    void setConstant(double constant);

    LayoutConstraint(const std::shared_ptr<View>& first, LayoutAttribute firstAttribute,
                     const std::shared_ptr<View>& second, LayoutAttribute secondAttribute, double constant);

private:
    std::weak_ptr<View> first_;
    std::weak_ptr<View> second_;
    LayoutAttribute firstAttribute_;
    LayoutAttribute secondAttribute_;
    double constant_;
    bool active_ = false;
};

}  // namespace obrix::platform
