// The own drawing of the platform's views, for the picture of the screen.
#include <cmath>
#include <memory>

#include <cairo.h>
#include <glib.h>

#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/Button.h"
#include "Platform/Foundation/Text.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Toolbar.h"

namespace obrix::platform {

void Label::draw(Canvas& canvas) const {
    if (!text_ || text_->empty()) return;
    TextStyle style;
    style.alignment = textAlignment_;
    style.numberOfLines = numberOfLines_;
    canvas.drawText(*text_, bounds(), *textColor(), style);
}

namespace {

// Where a text field's text goes: inset from the edges.
Rect textArea(const Rect& b) { return Rect(b.x() + 8, b.y(), std::max(0.0, b.width() - 16), b.height()); }

}  // namespace

// Finds the character boundary whose x lies nearest to the point and returns it in UTF-16 units;
// the point's y plays no part. With the text starting at x 8 and its first two characters ending
// at 18 and 30, a point at x 23 is 15, 5 and 7 away from the three boundaries, so the result is 1.
std::int64_t TextField::offsetAtPoint(Point point) const {
    const Rect inner = textArea(bounds());
    TextStyle style;
    style.alignment = textAlignment_;
    style.fontSize = font()->pointSize();
    // Measuring needs a cairo context, so a one-pixel surface stands in for a picture. The context
    // is declared after the surface and therefore destroyed before it.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cairo(cairo_create(surface.get()), cairo_destroy);
    Canvas canvas(cairo.get());
    const double whole = canvas.measureText(text_, style).width;
    double start = inner.x();
    if (textAlignment_ == TextAlignmentCenter) start += (inner.width() - whole) / 2;
    if (textAlignment_ == TextAlignmentRight) start += inner.width() - whole;
    // The boundary nearest to the point, character by character.
    std::int64_t best = 0, units = 0;
    // The text's start is the first candidate, so empty text and points left of the text give
    // offset 0.
    double bestDistance = std::abs(point.x - start);
    for (const char* p = text_.c_str(); *p;) {
        const gunichar character = g_utf8_get_char(p);
        p = g_utf8_next_char(p);
        // A character above U+FFFF takes two units, a surrogate pair, so the offset cannot land
        // between its halves.
        units += character > 0xFFFF ? 2 : 1;
        // The whole prefix is measured each time instead of adding up single characters, whose
        // widths may change with their neighbours.
        const double x = start + canvas.measureText(std::string(text_.c_str(), p), style).width;
        if (std::abs(point.x - x) < bestDistance) {
            bestDistance = std::abs(point.x - x);
            best = units;
        }
    }
    return best;
}

void Toolbar::draw(Canvas& canvas) const {
    const Rect b = bounds();
    if (!backgroundColor()) canvas.fillRect(b, Color(0.97, 0.97, 0.97, 1));
    // A line half a unit wide, centred 0.25 below the top edge, covers exactly the bar's top 0 to
    // 0.5.
    canvas.strokeLine({b.x(), b.y() + 0.25}, {b.maxX(), b.y() + 0.25}, 0.5, Color(0.7, 0.7, 0.72, 1));
    for (const auto& item : items_) {
        auto title = item->title();
        auto place = frameForItem(item);
        if (!title || !place) continue;
        TextStyle style;
        style.alignment = TextAlignmentCenter;
        style.bold = item->systemItem() == BarButtonSystemItemDone;
        canvas.drawText(*title, *place, *tintColor(), style);
    }
}

// Draws the placeholder or the text, then the caret. The selection highlight has to be filled
// before the text, so its place is calculated in advance, while the caret uses the rectangle that
// drawText returns.
void TextField::draw(Canvas& canvas) const {
    const Rect b = bounds();
    const Rect inner = textArea(b);
    TextStyle style;
    style.alignment = textAlignment_;
    style.fontSize = font()->pointSize();
    // Where the text between the start and a place in it ends, as drawn at the placed text's start.
    auto xAt = [&](const Rect& placed, std::int64_t units) {
        if (units >= length_) return placed.maxX();
        // The offset counts units while substr needs bytes; where no byte position is found, the
        // text's end is used.
        const auto bytes = utf8Offset(text_, units);
        return placed.x() + (bytes ? canvas.measureText(text_.substr(0, *bytes), style).width : placed.width());
    };
    Rect placed;
    if (text_.empty() && placeholder_) {
        placed = canvas.drawText(*placeholder_, inner, Color(0.7, 0.7, 0.72, 1), style);
        placed = Rect(placed.x(), placed.y(), 0, placed.height());  // the caret stands before the placeholder
    } else {
        if (editing_ && selection_ && !selection_->isEmpty() && !text_.empty()) {
            // The selection's highlight goes under the text: measured where the text will go.
            const Size size = canvas.measureText(text_, style, inner.width());
            double x = inner.x();
            if (textAlignment_ == TextAlignmentCenter) x += (inner.width() - size.width) / 2;
            if (textAlignment_ == TextAlignmentRight) x += inner.width() - size.width;
            const Rect where(x, inner.y() + (inner.height() - size.height) / 2, size.width, size.height);
            const double from = xAt(where, selection_->start().offset());
            const double to = xAt(where, selection_->end().offset());
            canvas.fillRect(Rect(from, where.y(), to - from, where.height()),
                            *tintColor()->colorWithAlphaComponent(0.25));
        }
        placed = canvas.drawText(text_, inner, *textColor(), style);
    }
    // The caret shows only while editing with no range selected; a range shows as the highlight
    // instead.
    if (!editing_ || (selection_ && !selection_->isEmpty())) return;
    // At least the font size, so the caret stays visible even when the drawn text reports no
    // height.
    const double height = std::max(style.fontSize, placed.height());
    // Without a selection the caret stands at the text's end; a placeholder's width was set to 0,
    // so there it is the start.
    const double caret = selection_ ? xAt(placed, selection_->start().offset()) : placed.maxX();
    canvas.fillRect(Rect(caret, b.y() + (b.height() - height) / 2, 2, height), *tintColor());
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
        // With a title the image gets a square at the left: a 120 by 40 button at the origin
        // places it from x 4 to 44, and the title is centred in the 72 units from x 48. Without
        // one, the image gets the entire bounds.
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
        // Opacity falls from 1 for the first spoke, which points right, to 0.3125 for the last; it
        // multiplies the base colour's own alpha.
        const double fade = 0.25 + 0.75 * (12 - i) / 12.0;
        Point from{c.x + std::cos(angle) * radius * 0.45, c.y + std::sin(angle) * radius * 0.45};
        Point to{c.x + std::cos(angle) * radius * 0.9, c.y + std::sin(angle) * radius * 0.9};
        canvas.strokeLine(from, to, std::max(1.5, radius / 6), *base->colorWithAlphaComponent(base->alpha() * fade));
    }
}

}  // namespace obrix::platform
