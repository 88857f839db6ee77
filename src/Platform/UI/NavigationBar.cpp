/*
 * Builds a bar with a centred title and a Back button, and keeps both in a 44 point row along its
 * bottom edge. The button starts hidden until the bar's owner shows it.
 */
#include "Platform/UI/NavigationBar.h"

#include "Platform/UI/Canvas.h"

namespace obrix::platform {

NavigationBar::NavigationBar() : NavigationBar(Rect(0, 0, 375, kHeight)) {}

NavigationBar::NavigationBar(Rect frame) : View(frame) {
    backButton_ = std::make_shared<Button>(Rect(8, 20, 80, 44));
    backButton_->setTitle("Back", ControlStateNormal);
    backButton_->setHidden(true);
    titleLabel_ = std::make_shared<Label>(Rect(96, 20, frame.width() - 192, 44));
    titleLabel_->setTextAlignment(TextAlignmentCenter);
    addSubview(titleLabel_);
    addSubview(backButton_);
}

void NavigationBar::layoutSubviews() {
    const double width = frame().width();
    // A bar 64 points high puts the row at 20, below the status bar.
    const double top = frame().height() - 44;
    backButton_->setFrame(Rect(8, top, 80, 44));
    // Equal margins of 96 keep the title centred: a width of 375 leaves it 183, and 192 or less
    // leaves 0.
    titleLabel_->setFrame(Rect(96, top, width > 192 ? width - 192 : 0, 44));
}

std::string NavigationBar::dumpDetails() const {
    std::string details;
    if (!translucent_) details += " translucent=NO";
    if (!isUserInteractionEnabled()) details += " userInteraction=NO";
    return details + " tint=" + tintColor()->description();
}

void NavigationBar::draw(Canvas& canvas) const {
    Rect b = bounds();
    // A background colour set on the view takes the place of this fill.
    if (!backgroundColor()) canvas.fillRect(b, Color(0.97, 0.97, 0.97, translucent_ ? 0.85 : 1));
    canvas.fillRect(Rect(0, b.height() - 0.5, b.width(), 0.5), Color(0, 0, 0, 0.3));
}

}  // namespace obrix::platform
