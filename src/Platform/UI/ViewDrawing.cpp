// The own drawing of the platform's views, for the picture of the screen.
#include <cmath>

#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"

namespace obrix::platform {

void Label::draw(Canvas& canvas) const {
    if (!text_ || text_->empty()) return;
    TextStyle style;
    style.alignment = textAlignment_;
    style.numberOfLines = numberOfLines_;
    canvas.drawText(*text_, bounds(), *textColor(), style);
}

void TextField::draw(Canvas& canvas) const {
    const Rect b = bounds();
    const Rect inner(b.x() + 8, b.y(), std::max(0.0, b.width() - 16), b.height());
    TextStyle style;
    style.alignment = textAlignment_;
    style.fontSize = font()->pointSize();
    Rect placed;
    if (text_.empty() && placeholder_) {
        placed = canvas.drawText(*placeholder_, inner, Color(0.7, 0.7, 0.72, 1), style);
        placed = Rect(placed.x(), placed.y(), 0, placed.height());  // the caret stands before the placeholder
    } else {
        placed = canvas.drawText(text_, inner, *textColor(), style);
    }
    if (!editing_) return;
    const double height = std::max(style.fontSize, placed.height());
    canvas.fillRect(Rect(placed.maxX(), b.y() + (b.height() - height) / 2, 2, height), *tintColor());
}

void Button::draw(Canvas& canvas) const {
    const Rect b = bounds();
    auto image = imageForState(state());
    auto title = currentTitle();
    const bool hasTitle = title && !title->empty();
    double textStart = b.x();
    double textWidth = b.width();
    if (image) {
        const double side = std::min(b.height(), hasTitle ? b.height() : b.width());
        Rect place = hasTitle ? Rect(b.x() + 4, b.y() + (b.height() - side) / 2, side, side)
                              : Rect(b.x(), b.y(), b.width(), b.height());
        canvas.drawImage(*image, place);
        textStart = place.maxX() + 4;
        textWidth = std::max(0.0, b.maxX() - textStart);
    }
    if (!hasTitle) return;
    // Without a colour of its own a title takes the tint, greyed while disabled.
    auto color = titleColorForState(state());
    if (!color) color = isEnabled() ? tintColor() : Color::colorWithWhite(0.6, 1);
    TextStyle style;
    style.alignment = TextAlignmentCenter;
    canvas.drawText(*title, Rect(textStart, b.y(), textWidth, b.height()), *color, style);
}

void ImageView::draw(Canvas& canvas) const {
    if (image_) canvas.drawImage(*image_, bounds());
}

void ActivityIndicatorView::draw(Canvas& canvas) const {
    // Twelve spokes fading round the circle.
    const Rect b = bounds();
    const double radius = std::min(b.width(), b.height()) / 2;
    if (radius <= 0) return;
    const bool white = style_ == ActivityIndicatorViewStyleWhite || style_ == ActivityIndicatorViewStyleWhiteLarge;
    auto base = color_ ? color_ : white ? Color::whiteColor() : Color::grayColor();
    const Point c{b.midX(), b.midY()};
    for (int i = 0; i < 12; ++i) {
        const double angle = i * M_PI / 6;
        const double fade = 0.25 + 0.75 * (12 - i) / 12.0;
        Point from{c.x + std::cos(angle) * radius * 0.45, c.y + std::sin(angle) * radius * 0.45};
        Point to{c.x + std::cos(angle) * radius * 0.9, c.y + std::sin(angle) * radius * 0.9};
        canvas.strokeLine(from, to, std::max(1.5, radius / 6), *base->colorWithAlphaComponent(base->alpha() * fade));
    }
}

}  // namespace obrix::platform
