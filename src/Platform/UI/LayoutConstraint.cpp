/*
 * Places subviews by equations between view edges, using one process-wide list of active
 * constraints. Activating, deactivating or changing the constant of a constraint marks the
 * superview of its first view for layout. The layout pass then calls applyConstraints on a
 * container, which gathers a subview's pinned edges per axis and turns them into a frame. The list
 * owns its constraints while these hold their views weakly, so entries with a dead view are purged
 * before the list is searched.
 */
#include "Platform/UI/LayoutConstraint.h"

#include <algorithm>
#include <optional>

#include <obrix/Platform/UI/View.h>

namespace obrix::platform {

namespace {

std::vector<std::shared_ptr<LayoutConstraint>>& activeConstraints() {
    static std::vector<std::shared_ptr<LayoutConstraint>> active;
    return active;
}

bool horizontal(LayoutAttribute attribute) {
    return attribute == LayoutAttributeLeft || attribute == LayoutAttributeRight ||
           attribute == LayoutAttributeLeading || attribute == LayoutAttributeTrailing;
}

// Tells the edge that sets an origin from the one that sets the far end; right, trailing and
// bottom give false.
bool minimumEdge(LayoutAttribute attribute) {
    return attribute == LayoutAttributeLeft || attribute == LayoutAttributeLeading || attribute == LayoutAttributeTop;
}

// The edge's position in container's coordinates, for a view that is container itself or one of its subviews.
double edgeOf(const View& view, const View& container, LayoutAttribute attribute) {
    // The container's own edges come from its bounds, since its frame is expressed in its
    // superview's coordinates, unlike the frames of its subviews.
    const Rect r = &view == &container ? container.bounds() : view.frame();
    switch (attribute) {
        case LayoutAttributeLeft:
        case LayoutAttributeLeading: return r.x();
        case LayoutAttributeRight:
        case LayoutAttributeTrailing: return r.maxX();
        case LayoutAttributeTop: return r.y();
        case LayoutAttributeBottom: return r.maxY();
    }
    return 0;
}

// Drops constraints that lost either view, so the code that follows can use both items without a
// null check.
void purge() {
    auto& active = activeConstraints();
    active.erase(std::remove_if(active.begin(), active.end(),
                                [](const auto& c) { return !c->firstItem() || !c->secondItem(); }),
                 active.end());
}

void markForLayout(const LayoutConstraint& constraint) {
    // The superview is marked, not the view itself, because a view's frame is set while its
    // container is laid out.
    if (auto first = constraint.firstItem())
        if (auto super = first->superview()) super->setNeedsLayout();
}

}  // namespace

LayoutConstraint::LayoutConstraint(const std::shared_ptr<View>& first, LayoutAttribute firstAttribute,
                                   const std::shared_ptr<View>& second, LayoutAttribute secondAttribute,
                                   double constant)
    : first_(first), second_(second), firstAttribute_(firstAttribute), secondAttribute_(secondAttribute),
      constant_(constant) {}

std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithItem(const std::shared_ptr<View>& first,
                                                                       LayoutAttribute firstAttribute,
                                                                       const std::shared_ptr<View>& second,
                                                                       LayoutAttribute secondAttribute,
                                                                       double constant) {
    return std::make_shared<LayoutConstraint>(first, firstAttribute, second, secondAttribute, constant);
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::pin(const std::shared_ptr<View>& first, LayoutAttribute attribute,
                                                        const std::shared_ptr<View>& second, double constant) {
    return constraintWithItem(first, attribute, second, attribute, constant);
}

void LayoutConstraint::setActive(bool active) {
    // A repeated call changes nothing, which keeps a constraint in the list at most once.
    if (active == active_) return;
    active_ = active;
    auto& list = activeConstraints();
    if (active) {
        list.push_back(sharedAs<LayoutConstraint>());
    } else {
        list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& c) { return c.get() == this; }),
                   list.end());
    }
    markForLayout(*this);
}

void LayoutConstraint::setConstant(double constant) {
    constant_ = constant;
    markForLayout(*this);
}

void LayoutConstraint::activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        if (c) c->setActive(true);
}

void LayoutConstraint::deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        if (c) c->setActive(false);
}

std::vector<std::shared_ptr<LayoutConstraint>> LayoutConstraint::constraintsAffecting(const View* view) {
    // After the purge both items are alive, so a null view matches no constraint.
    purge();
    std::vector<std::shared_ptr<LayoutConstraint>> found;
    for (const auto& c : activeConstraints())
        if (c->firstItem().get() == view || c->secondItem().get() == view) found.push_back(c);
    return found;
}

void LayoutConstraint::applyConstraints(View& container) {
    if (activeConstraints().empty()) return;
    purge();
    for (const auto& subview : container.subviews()) {
        if (subview->translatesAutoresizingMaskIntoConstraints()) continue;
        // Per axis: the pinned minimum and maximum edges.
        std::optional<double> minX, maxX, minY, maxY;
        for (const auto& c : activeConstraints()) {
            if (c->firstItem() != subview) continue;
            auto second = c->secondItem();
            // Only the container or one of its direct subviews has edges in the container's
            // coordinates; other second views are passed over.
            if (second.get() != &container && second->superview().get() != &container) continue;
            // An equation between a horizontal and a vertical edge has no meaning here and is
            // ignored.
            if (horizontal(c->firstAttribute()) != horizontal(c->secondAttribute())) continue;
            // With a container 375 wide whose bounds start at 0, a right edge pinned with constant
            // -16 lands at 359.
            const double edge = edgeOf(*second, container, c->secondAttribute()) + c->constant();
            auto& slot = horizontal(c->firstAttribute()) ? (minimumEdge(c->firstAttribute()) ? minX : maxX)
                                                         : (minimumEdge(c->firstAttribute()) ? minY : maxY);
            // When several constraints pin the same edge, the one activated last wins.
            slot = edge;
        }
        if (!minX && !maxX && !minY && !maxY) continue;
        Rect f = subview->frame();
        auto place = [](double& origin, double& length, const std::optional<double>& low,
                        const std::optional<double>& high) {
            // Both edges fix origin and length: 16 and 359 give origin 16 and length 343, and
            // crossed edges give length 0. With only the far edge at 359, a length of 100 is kept
            // and the origin becomes 259.
            if (low && high) {
                origin = *low;
                length = std::max(0.0, *high - *low);
            } else if (low) {
                origin = *low;
            } else if (high) {
                origin = *high - length;
            }
        };
        place(f.origin.x, f.size.width, minX, maxX);
        place(f.origin.y, f.size.height, minY, maxY);
        // Skipped when nothing moved, so a settled layout makes no further frame changes.
        if (f != subview->frame()) subview->setFrame(f);
    }
}

}  // namespace obrix::platform
