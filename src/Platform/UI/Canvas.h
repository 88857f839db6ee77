#pragma once

#include <cstdint>
#include <string>

#include <obrix/Platform/UI/Color.h>
#include <obrix/Platform/UI/Geometry.h>

#include "Platform/UI/Label.h"

typedef struct _cairo cairo_t;

namespace obrix::platform {

class Image;

// How a text is laid out by Canvas::drawText.
struct TextStyle {
    double fontSize = 17;  // in points
    bool bold = false;
    TextAlignment alignment = TextAlignmentNatural;
    // 1: one line, cut with an ellipsis; 0: as many lines as the text needs; n: at most n lines.
    std::int64_t numberOfLines = 1;
    bool centeredVertically = true;
};

// What a view draws on when the screen is pictured: a cairo context whose origin is the view's bounds
// origin, already clipped and faded with the view. The helpers cover what the platform's views draw;
// anything else may use the cairo context directly.
class Canvas {
public:
    explicit Canvas(cairo_t* cairo) : cairo_(cairo) {}

    cairo_t* cairo() const { return cairo_; }

    void fillRect(const Rect& rect, const Color& color);
    void fillRoundedRect(const Rect& rect, double radius, const Color& color);
    // The line lies inside the rectangle.
    void strokeRoundedRect(const Rect& rect, double radius, double lineWidth, const Color& color);
    void strokeLine(Point from, Point to, double lineWidth, const Color& color);

    // Lays the text out in the rectangle in the system's sans-serif font (pango) and draws it. Returns
    // where the text went (its logical extent; zero-wide at the text's start for an empty text), so that
    // a caret can be put after it.
    Rect drawText(const std::string& text, const Rect& rect, const Color& color, const TextStyle& style = {});
    // The size the text takes within the width (no limit when the width is not positive).
    Size measureText(const std::string& text, const TextStyle& style, double width = 0) const;

    // The image (PNG, or SVG through librsvg) fitted into the rectangle, keeping its aspect ratio and
    // centred. Returns false, drawing nothing, when the image cannot be read.
    bool drawImage(const Image& image, const Rect& rect);

    // Adds a rectangle with rounded corners to the context's path (plain corners for radius 0).
    static void addRoundedRect(cairo_t* cairo, const Rect& rect, double radius);

private:
    cairo_t* cairo_;
};

}  // namespace obrix::platform
