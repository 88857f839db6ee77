/*
 * Lays bar items out left to right and sends a tap to the item under it; handleTap finds its
 * target through the frames that frameForItem works out.
 */
#include "Platform/UI/Toolbar.h"

#include "Platform/UI/Label.h"

namespace obrix::platform {

std::optional<Rect> Toolbar::frameForItem(const std::shared_ptr<BarButtonItem>& item) const {
    double fixed = 0;
    int flexible = 0;
    for (const auto& i : items_) {
        if (i->systemItem() == BarButtonSystemItemFlexibleSpace) ++flexible;
        else fixed += i->width();
    }
    // In a bar 375 wide, items of 50 and 75 with two flexible spaces give each space (375 - 125) /
    // 2 = 125; an overfull bar gives them 0.
    const double share = flexible ? std::max(0.0, bounds().width() - fixed) / flexible : 0;
    double x = 0;
    for (const auto& i : items_) {
        const double w = i->systemItem() == BarButtonSystemItemFlexibleSpace ? share : i->width();
        if (i == item) return Rect(x, 0, w, bounds().height());
        x += w;
    }
    return std::nullopt;
}

Size Toolbar::sizeThatFits(Size size) const { return Size{size.width > 0 ? size.width : 375, 44}; }

bool Toolbar::handleTap(Point pointInWindow) {
    const Point point = convertPointFromView(pointInWindow, nullptr);
    // The copy keeps the tapped item alive if its action calls setItems.
    auto items = items_;
    for (const auto& item : items) {
        auto place = frameForItem(item);
        if (place && !item->isSpace() && place->containsPoint(point)) {
            item->sendAction();
            return true;
        }
    }
    // A tap on a space is reported as handled too.
    return true;
}

std::string Toolbar::dumpDetails() const {
    std::string details;
    for (const auto& item : items_)
        if (auto title = item->title()) details += dumpText("item", title);
    return details;
}

}  // namespace obrix::platform
