/*
 * Builds a cell around one content view that takes the cell's whole bounds again on each layout
 * pass.
 */
#include "Platform/UI/TableViewCell.h"

namespace obrix::platform {

TableViewCell::TableViewCell() : TableViewCell(TableViewCellStyleDefault, std::nullopt) {}

// View is constructed before contentView_, so bounds() already describes the 320 by 44 rectangle
// when the content view is made.
TableViewCell::TableViewCell(TableViewCellStyle, std::optional<std::string> reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), reuseIdentifier_(std::move(reuseIdentifier)), contentView_(std::make_shared<View>(bounds())) {
    contentView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
}

void TableViewCell::setSelectedAnimated(bool selected, bool) { selected_ = selected; }

void TableViewCell::layoutSubviews() { contentView_->setFrame(bounds()); }

std::string TableViewCell::dumpDetails() const { return selected_ ? " selected=YES" : ""; }

}  // namespace obrix::platform
