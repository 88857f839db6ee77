#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <obrix/Platform/UI/View.h>

#include "Platform/UI/BarButtonItem.h"

namespace obrix::platform {

// A bar of items laid out left to right; flexible spaces share the room the other items leave. A tap
// on an item sends its action.
class Toolbar : public View {
public:
    using View::View;

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items) { items_ = std::move(items); }

    // The item's place in the bar's own coordinates; nothing for an item it does not hold.
    std::optional<Rect> frameForItem(const std::shared_ptr<BarButtonItem>& item) const;

    // The bar's standard height (44) at its width, or at the phone's width when it has none.
    Size sizeThatFits(Size size) const override;
    bool handleTap(Point pointInWindow) override;
    std::string dumpDetails() const override;
    // A light bar with a hairline on top and the items' titles ("Done" in bold) in the tint colour.
    void draw(Canvas& canvas) const override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> items_;
};

}  // namespace obrix::platform
