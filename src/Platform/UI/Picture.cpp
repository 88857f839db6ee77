/*
 * Draws a view tree with cairo and turns the result into a Picture, a block of premultiplied
 * 32-bit ARGB pixels that can be read from and written to PNG, sampled and compared. A snapshot
 * lays the view out, paints it through paintViewTree onto an image surface, then copies the pixels
 * out, so the Picture doesn't depend on the surface afterwards. PNG loading goes through the same
 * surface format and the same copy, which makes loaded and rendered pictures comparable word for
 * word. Failures to create, read or write a surface come back as an empty optional or false.
 */
#include <obrix/Platform/UI/Picture.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <cairo.h>

#include <obrix/Platform/UI/View.h>

#include "Platform/UI/Canvas.h"
#include "Platform/UI/TreeRenderer.h"

namespace obrix::platform {

namespace {

// Paints a view and then its subviews in order, so later siblings cover earlier ones. A hidden or
// fully transparent view returns at once and takes its whole subtree with it. Each call leaves the
// cairo state as it found it, which the recursion relies on.
void renderTree(cairo_t* cairo, const View& view, bool isRoot) {
    if (view.isHidden() || view.alpha() <= 0) return;
    const Rect frame = view.presentationFrame();
    const Rect box(0, 0, frame.width(), frame.height());
    const Layer& layer = view.layer();
    const double radius = layer.cornerRadius();
    Canvas canvas(cairo);

    cairo_save(cairo);
    // The root's position in its parent is ignored, so its top left corner lands at the picture's
    // origin.
    if (!isRoot) cairo_translate(cairo, frame.x(), frame.y());
    const bool faded = view.alpha() < 1;
    // A translucent view is drawn with its subtree into a group that is blended once at the end.
    // Applying alpha to each piece instead would let the background show through overlapping
    // subviews.
    if (faded) cairo_push_group(cairo);
    // The clip is set before the background, so it also bounds the subviews and the border.
    if (layer.masksToBounds()) {
        cairo_new_path(cairo);
        Canvas::addRoundedRect(cairo, box, radius);
        cairo_clip(cairo);
    }
    if (const auto& background = view.backgroundColor(); background && background->alpha() > 0)
        canvas.fillRoundedRect(box, radius, *background);

    // From here the content moves by the bounds origin, while background and border stay fixed to
    // the frame. With a bounds origin of (0, 30), a subview at y 50 is painted at y 20.
    cairo_save(cairo);
    const Point origin = view.bounds().origin;
    cairo_translate(cairo, -origin.x, -origin.y);
    // The inner save keeps whatever draw does to the transform, clip or source away from the
    // subviews.
    cairo_save(cairo);
    view.draw(canvas);
    cairo_restore(cairo);
    for (const auto& subview : view.subviews()) renderTree(cairo, *subview, false);
    cairo_restore(cairo);

    // The border comes after the subviews, so it lies on top of them. Without a border colour it
    // is black.
    if (layer.borderWidth() > 0) {
        auto color = layer.borderColor() ? layer.borderColor() : Color::blackColor();
        canvas.strokeRoundedRect(box, radius, layer.borderWidth(), *color);
    }
    if (faded) {
        // Popping the group also restores the state from before the push, so the blend is not
        // limited by the view's own clip.
        cairo_pop_group_to_source(cairo);
        cairo_paint_with_alpha(cairo, view.alpha());
    }
    cairo_restore(cairo);
}

// Copies an image surface's pixels into a tightly packed vector and hands it to make. The caller
// keeps ownership of the surface. A surface without pixel data or with an empty side gives
// nothing.
std::optional<Picture> copyOf(cairo_surface_t* surface, const std::function<std::optional<Picture>(int, int, std::vector<std::uint32_t>)>& make) {
    // Cairo may still hold pending drawing; it must be flushed before the memory is read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || width <= 0 || height <= 0) return std::nullopt;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Rows are found by the stride in bytes, which may exceed width * 4, so the surface can't
        // be copied as one block.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::copy(row, row + width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    return make(width, height, std::move(pixels));
}

}  // namespace

// Fills the target with opaque white first, so transparent parts of the tree show white.
void paintViewTree(cairo_t* cairo, const View& root) {
    cairo_save(cairo);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    cairo_restore(cairo);
    renderTree(cairo, root, true);
}

std::optional<Picture> Picture::ofView(const std::shared_ptr<View>& view) {
    if (!view) return std::nullopt;
    // Layout runs before the frame is read and the tree is drawn, so subviews are painted where
    // pending layout puts them.
    view->layoutIfNeeded();
    const Rect frame = view->presentationFrame();
    // Fractional sizes round up so that no edge is cut off: a width of 100.2 gives 101 pixels.
    const int width = static_cast<int>(std::ceil(frame.width()));
    const int height = static_cast<int>(std::ceil(frame.height()));
    if (width <= 0 || height <= 0) return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_t* cairo = cairo_create(surface);
    paintViewTree(cairo, *view);
    cairo_destroy(cairo);
    auto picture = copyOf(surface, [](int w, int h, std::vector<std::uint32_t> p) {
        return std::optional<Picture>(Picture(w, h, std::move(p)));
    });
    cairo_surface_destroy(surface);
    return picture;
}

std::optional<Picture> Picture::fromPNGFile(const std::string& path) {
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(read) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(read);
        return std::nullopt;
    }
    // Whatever the file's format, compare as ARGB.
    const int width = cairo_image_surface_get_width(read);
    const int height = cairo_image_surface_get_height(read);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_surface(cairo, read, 0, 0);
    // SOURCE replaces the destination pixels, alpha included, rather than blending over them.
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    cairo_surface_destroy(read);
    auto picture = copyOf(surface, [](int w, int h, std::vector<std::uint32_t> p) {
        return std::optional<Picture>(Picture(w, h, std::move(p)));
    });
    cairo_surface_destroy(surface);
    return picture;
}

bool Picture::writePNGToFile(const std::string& path) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    // Writing to the surface's memory directly needs a flush before and mark_dirty after, or cairo
    // may work from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_, width_, row);
    }
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

// Gives the colour with alpha divided back out, since the stored channels are premultiplied. A
// point outside the picture gives a default Pixel.
Pixel Picture::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::uint32_t p = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                    static_cast<std::size_t>(x)];
    const std::uint32_t a = p >> 24;
    auto channel = [a](std::uint32_t premultiplied) -> std::uint8_t {
        if (a == 0) return 0;
        // Adding a / 2 rounds to nearest: with alpha 128 a stored 64 becomes (64 * 255 + 64) / 128
        // = 128. The cap at 255 guards against a stored channel larger than its alpha.
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (premultiplied * 255 + a / 2) / a));
    };
    return Pixel{channel((p >> 16) & 0xff), channel((p >> 8) & 0xff), channel(p & 0xff), static_cast<std::uint8_t>(a)};
}

// Compares whole premultiplied words with no tolerance. Pictures of different dimensions count as
// differing in every pixel of the larger one: 10 x 10 against 10 x 12 gives 120.
std::size_t Picture::countDifferingPixels(const Picture& other) const {
    if (width_ != other.width_ || height_ != other.height_) return std::max(pixels_.size(), other.pixels_.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        if (pixels_[i] != other.pixels_[i]) ++differing;
    return differing;
}

}  // namespace obrix::platform
