#pragma once

#include <memory>

#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TableViewCell.h"

namespace obrix {

// One row of the payment chooser: a logo and a name over a background button.
class PaymentViewCell : public platform::TableViewCell {
public:
    using platform::TableViewCell::TableViewCell;

    void awakeFromNib() override {}
    // Light grey behind the pressed row; clear again when the press ends.
    void buttonHighlight(const std::shared_ptr<platform::Object>& sender);
    void buttonColorReset(const std::shared_ptr<platform::Object>& sender);

    std::shared_ptr<platform::ImageView> logoImageView() const { return logoImageView_.lock(); }
    void setLogoImageView(const std::shared_ptr<platform::ImageView>& view) { logoImageView_ = view; }
    std::shared_ptr<platform::Label> nameLabel() const { return nameLabel_.lock(); }
    void setNameLabel(const std::shared_ptr<platform::Label>& label) { nameLabel_ = label; }
    std::shared_ptr<platform::Button> backgroundUI() const { return backgroundUI_.lock(); }
    void setBackgroundUI(const std::shared_ptr<platform::Button>& button) { backgroundUI_ = button; }

private:
    std::weak_ptr<platform::ImageView> logoImageView_;
    std::weak_ptr<platform::Label> nameLabel_;
    std::weak_ptr<platform::Button> backgroundUI_;
};

}  // namespace obrix
