/*
 * Draws shapes, text and images on a cairo context that the canvas borrows and does not own.
 * Drawing and measuring text share one Pango layout builder, so a measured size agrees with what
 * is later drawn. Images are read whole, then scaled and centred by one fitting rule, with SVG and
 * PNG taking separate routes. The drawing helpers save and restore the context's state, so a
 * colour, line width or transform set for one call does not leak into the next.
 */
#include "Platform/UI/Canvas.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>

#include "Platform/Foundation/FileData.h"
#include "Platform/UI/Image.h"

namespace obrix::platform {

namespace {

void setColor(cairo_t* cairo, const Color& color) {
    cairo_set_source_rgba(cairo, color.red(), color.green(), color.blue(), color.alpha());
}

// A Pango layout is a GObject and is given up by dropping its reference, not by delete.
struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPointer = std::unique_ptr<PangoLayout, LayoutDeleter>;

// One way of rasterising text whatever the surface: a picture and a desktop window show the same pixels.
const cairo_font_options_t* fontOptions() {
    // Built on first use and shared by later layouts for the life of the process, so callers must
    // neither change nor free it.
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
        cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_DEFAULT);
        return o;
    }();
    return options;
}

LayoutPointer makeLayout(cairo_t* cairo, const std::string& text, const TextStyle& style, double width) {
    LayoutPointer layout(pango_cairo_create_layout(cairo));
    PangoContext* context = pango_layout_get_context(layout.get());
    pango_cairo_context_set_font_options(context, fontOptions());
    // The layout already exists when its context's font options change, so it has to be told to
    // drop what it worked out with the old ones.
    pango_layout_context_changed(layout.get());
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    // An absolute size is in Pango units and ignores the font resolution: 17 becomes 17 * 1024 =
    // 17408, which is 17 units of the canvas on every display.
    pango_font_description_set_absolute_size(font, style.fontSize * PANGO_SCALE);
    if (style.bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
    // Without a positive width the layout has no limit: lines break at the text's own line ends,
    // and there is no room to align within or to cut to.
    if (width > 0) pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    if (style.numberOfLines == 1) {
        pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
        if (width > 0) pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    } else {
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        if (style.numberOfLines > 1) {
            // Pango reads a negative height as a number of lines per paragraph, so 3 is passed as
            // -3. The limit takes effect together with the ellipsis set below it.
            pango_layout_set_height(layout.get(), -static_cast<int>(style.numberOfLines));
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        }
    }
    switch (style.alignment) {
    case TextAlignmentCenter:
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
        break;
    case TextAlignmentRight:
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT);
        break;
    case TextAlignmentJustified:
        pango_layout_set_justify(layout.get(), TRUE);
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);
        break;
    default:
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);
        break;
    }
    return layout;
}

// The rectangle of the given size fitted into the target, keeping its aspect ratio, centred.
Rect fitted(Size size, const Rect& target) {
    // A size without extent cannot be scaled and would divide by zero, so the whole target is
    // used. Otherwise the smaller ratio wins: 200 x 100 in a 100 x 100 target gives scale 0.5, a
    // 100 x 50 result and 25 free above and below.
    if (size.width <= 0 || size.height <= 0) return target;
    double scale = std::min(target.width() / size.width, target.height() / size.height);
    double w = size.width * scale;
    double h = size.height * scale;
    return Rect(target.x() + (target.width() - w) / 2, target.y() + (target.height() - h) / 2, w, h);
}

// Compares from the back and lowers the case of the text alone, so the ending must be passed in
// lower case: "A.SVG" ends with ".svg". The length check comes first because the comparison reads
// as many characters as the ending has.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && std::equal(end.rbegin(), end.rend(), text.rbegin(),
                                                   [](char a, char b) { return std::tolower(a) == b; });
}

// Images are read whole, from a file or from the library's compiled resources alike.
bool drawSvg(cairo_t* cairo, const std::string& path, const Rect& rect) {
    const auto data = fileContents(path);
    if (!data) return false;
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data->data()), data->size(), &error);
    if (!handle) {
        g_clear_error(&error);
        return false;
    }
    double width = 0, height = 0;
    // An SVG may state no size in pixels, for example when it is given in percent; the extent of
    // its drawing is used then. If that fails too, the size stays 0 x 0 and the picture gets the
    // whole rectangle.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
        RsvgRectangle ink{}, logical{};
        if (rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr)) {
            width = logical.width;
            height = logical.height;
        }
    }
    Rect target = fitted({width, height}, rect);
    RsvgRectangle viewport{target.x(), target.y(), target.width(), target.height()};
    const bool drawn = rsvg_handle_render_document(handle, cairo, &viewport, &error) != FALSE;
    g_clear_error(&error);
    g_object_unref(handle);
    return drawn;
}

bool drawPng(cairo_t* cairo, const std::string& path, const Rect& rect) {
    const auto data = fileContents(path);
    if (!data) return false;
    // The read position for cairo's callback. It can live on the stack because the PNG is decoded
    // completely before the create call returns.
    struct Reader {
        const std::string& data;
        std::size_t at = 0;
    } reader{*data};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* into, unsigned int length) {
            auto& from = *static_cast<Reader*>(closure);
            // The position does not pass the end of the data, so the subtraction cannot wrap; a
            // file cut short ends as a read error instead of a read past the buffer.
            if (length > from.data.size() - from.at) return CAIRO_STATUS_READ_ERROR;
            std::copy_n(from.data.data() + from.at, length, into);
            from.at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    // On failure cairo returns a surface in an error state, not null, and that surface has to be
    // destroyed as well.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    Size size{static_cast<double>(cairo_image_surface_get_width(surface)),
              static_cast<double>(cairo_image_surface_get_height(surface))};
    Rect target = fitted(size, rect);
    cairo_save(cairo);
    // Moving before scaling keeps the offset in canvas units; after both steps one unit is one
    // image pixel, so the surface can be painted at 0, 0.
    cairo_translate(cairo, target.x(), target.y());
    cairo_scale(cairo, target.width() / size.width, target.height() / size.height);
    cairo_set_source_surface(cairo, surface, 0, 0);
    cairo_paint(cairo);
    cairo_restore(cairo);
    cairo_surface_destroy(surface);
    return true;
}

}  // namespace

void Canvas::addRoundedRect(cairo_t* cairo, const Rect& rect, double radius) {
    // A radius beyond half the shorter side would make the corner arcs overlap: for a 100 x 20
    // rectangle a radius of 30 becomes 10.
    radius = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (radius <= 0) {
        cairo_rectangle(cairo, rect.x(), rect.y(), rect.width(), rect.height());
        return;
    }
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // Starts a fresh piece of path, or cairo would draw a line from the previous point to the
    // first arc. The arcs run from the top right corner to the top left, and cairo adds the
    // straight sides between them.
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cairo, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cairo, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cairo, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cairo);
}

void Canvas::fillRect(const Rect& rect, const Color& color) { fillRoundedRect(rect, 0, color); }

void Canvas::fillRoundedRect(const Rect& rect, double radius, const Color& color) {
    cairo_save(cairo_);
    // Saving the context does not cover its path, so a path left over from earlier drawing is
    // cleared before the new one is built.
    cairo_new_path(cairo_);
    addRoundedRect(cairo_, rect, radius);
    setColor(cairo_, color);
    cairo_fill(cairo_);
    cairo_restore(cairo_);
}

void Canvas::strokeRoundedRect(const Rect& rect, double radius, double lineWidth, const Color& color) {
    if (lineWidth <= 0) return;
    // Cairo centres a line on its path, so the path moves in by half the width. A 100 x 40
    // rectangle with line width 2 and radius 8 gets a 98 x 38 path with radius 7, whose outer edge
    // has radius 8 again.
    const double half = lineWidth / 2;
    Rect inner(rect.x() + half, rect.y() + half, std::max(0.0, rect.width() - lineWidth),
               std::max(0.0, rect.height() - lineWidth));
    cairo_save(cairo_);
    cairo_new_path(cairo_);
    addRoundedRect(cairo_, inner, std::max(0.0, radius - half));
    cairo_set_line_width(cairo_, lineWidth);
    setColor(cairo_, color);
    cairo_stroke(cairo_);
    cairo_restore(cairo_);
}

void Canvas::strokeLine(Point from, Point to, double lineWidth, const Color& color) {
    cairo_save(cairo_);
    cairo_new_path(cairo_);
    cairo_move_to(cairo_, from.x, from.y);
    cairo_line_to(cairo_, to.x, to.y);
    cairo_set_line_width(cairo_, lineWidth);
    setColor(cairo_, color);
    cairo_stroke(cairo_);
    cairo_restore(cairo_);
}

Rect Canvas::drawText(const std::string& text, const Rect& rect, const Color& color, const TextStyle& style) {
    auto layout = makeLayout(cairo_, text, style, rect.width());
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    double y = rect.y();
    // Text taller than the rectangle gives a negative offset and sticks out equally above and
    // below.
    if (style.centeredVertically) y += (rect.height() - logical.height) / 2;
    cairo_save(cairo_);
    setColor(cairo_, color);
    cairo_move_to(cairo_, rect.x(), y);
    pango_cairo_show_layout(cairo_, layout.get());
    cairo_restore(cairo_);
    // The logical x already contains the shift made by centring or right alignment within the
    // layout's width.
    double x = rect.x() + logical.x;
    if (text.empty()) {
        // An empty layout reports no offset: the start of the text goes where the alignment puts it.
        if (style.alignment == TextAlignmentCenter) x = rect.midX();
        if (style.alignment == TextAlignmentRight) x = rect.maxX();
    }
    return Rect(x, y + logical.y, logical.width, logical.height);
}

Size Canvas::measureText(const std::string& text, const TextStyle& style, double width) const {
    auto layout = makeLayout(cairo_, text, style, width);
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    return {static_cast<double>(logical.width), static_cast<double>(logical.height)};
}

bool Canvas::drawImage(const Image& image, const Rect& rect) {
    // An empty path or an empty rectangle stops here, which also keeps a zero scale away from
    // cairo. A path without the SVG ending is tried as a PNG.
    if (image.path().empty() || rect.width() <= 0 || rect.height() <= 0) return false;
    if (endsWith(image.path(), ".svg")) return drawSvg(cairo_, image.path(), rect);
    return drawPng(cairo_, image.path(), rect);
}

}  // namespace obrix::platform
