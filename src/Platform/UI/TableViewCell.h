#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <obrix/Platform/UI/View.h>

namespace obrix::platform {

enum TableViewCellStyle : std::int32_t {
    TableViewCellStyleDefault = 0,
    TableViewCellStyleValue1 = 1,
    TableViewCellStyleValue2 = 2,
    TableViewCellStyleSubtitle = 3,
};

enum TableViewCellSelectionStyle : std::int32_t {
    TableViewCellSelectionStyleNone = 0,
    TableViewCellSelectionStyleBlue = 1,
    TableViewCellSelectionStyleGray = 2,
    TableViewCellSelectionStyleDefault = 3,
};

// One row of a table. Its own views go into contentView, which covers the cell.
class TableViewCell : public View {
public:
    TableViewCell();
    TableViewCell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier);

    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<View>& contentView() const { return contentView_; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelectedAnimated(selected, false); }
    virtual void setSelectedAnimated(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; }

    // Called once on a prototype cell the table has just made, after its outlets are connected.
    virtual void awakeFromNib() {}
    // Called before a cell is handed out again by dequeueReusableCellWithIdentifier.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;
    std::string dumpDetails() const override;

private:
    friend class TableView;
    std::optional<std::string> reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    bool selected_ = false;
    bool highlighted_ = false;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyleDefault;
};

}  // namespace obrix::platform
