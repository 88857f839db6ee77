/*
 * Turns the engine view's visible part into PNG bytes, and paints such bytes back onto a canvas.
 * Taking a picture is asynchronous: takeSnapshot hands a heap-made record to the engine, and
 * snapshotTaken takes it back, encodes the surface and calls the completion. Both directions
 * stream through cairo callbacks over a byte vector in memory.
 */
#include "Platform/Web/WebViewSnapshot.h"

#include <algorithm>
#include <utility>

namespace obrix::platform::web {

namespace {

struct PNGReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t offset = 0;
};

cairo_status_t readPNGBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PNGReader*>(closure);
    // The offset never passes the size, so the subtraction cannot wrap. A short read fails whole:
    // with 10 bytes, offset 8 and 4 asked for, 2 are left and nothing is copied.
    if (reader->bytes->size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(reader->bytes->data() + reader->offset, length, data);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

struct Snapshot {
    std::weak_ptr<WebView> view;
    std::function<void(std::optional<std::vector<std::uint8_t>>)> completion;
};

void snapshotTaken(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the record that takeSnapshot released to the engine, so every return below frees
    // it.
    std::unique_ptr<Snapshot> snapshot(static_cast<Snapshot*>(data));
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    std::optional<std::vector<std::uint8_t>> png;
    if (surface) {
        std::vector<std::uint8_t> bytes;
        if (cairo_surface_write_to_png_stream(surface, appendBytes, &bytes) == CAIRO_STATUS_SUCCESS) png = std::move(bytes);
        cairo_surface_destroy(surface);
    }
    auto view = snapshot->view.lock();
    // The locked pointer also keeps the view alive while the completion runs.
    if (!view) return;
    if (snapshot->completion) snapshot->completion(std::move(png));
}

}  // namespace

void takeSnapshot(WebKitWebView* engineView, std::weak_ptr<WebView> view,
                  std::function<void(std::optional<std::vector<std::uint8_t>>)> completion) {
    auto* snapshot = new Snapshot{std::move(view), std::move(completion)};
    webkit_web_view_get_snapshot(engineView, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 snapshotTaken, snapshot);
}

void drawPNG(Canvas& canvas, const std::vector<std::uint8_t>& png, Rect b) {
    PNGReader reader{&png};
    // On bad bytes cairo returns a surface in an error state, not null, so the size queries and
    // the destroy below still hold.
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPNGBytes, &reader);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && width > 0 && height > 0) {
        cairo_t* cr = canvas.cairo();
        cairo_save(cr);
        cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
        cairo_clip(cr);
        cairo_translate(cr, b.x(), b.y());
        // Each axis scales by itself, so the picture fills the bounds without keeping its
        // proportions: 800 by 600 pixels in 400 by 400 points gives 0.5 and about 0.67.
        cairo_scale(cr, b.width() / width, b.height() / height);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_surface_destroy(surface);
}

}  // namespace obrix::platform::web
