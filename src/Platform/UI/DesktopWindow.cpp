/*
 * Shows a view tree in its own GTK window: it paints the tree on a drawing area, lays the views'
 * own widgets over it, and turns mouse, keyboard and input-method events into taps, edits and
 * focus moves. A main-loop source scans the tree before the loop waits and calls sync when the
 * picture's hash or a widget's place has changed; sync queues the redraw and places the widgets.
 * While views animate, a frame callback does this instead. The GTK callbacks hold the address of
 * one Native object, so the destructor has to detach them before that object goes.
 */
#include "Platform/UI/DesktopWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtk/gtk.h>

#include <obrix/Platform/UI/Window.h>

#include "Platform/UI/TextField.h"
#include "Platform/UI/TreeRenderer.h"

namespace obrix::platform {

namespace {

// FNV-1a over what the renderer reads: a change of any of it changes the picture.
struct Signature {
    std::uint64_t hash = 1469598103934665603ull;
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
    }
    // Hashes the bytes of the number, so even the smallest change of a frame or an alpha value
    // counts as a new picture.
    void add(double value) { add(&value, sizeof value); }
    void add(const std::string& text) { add(text.data(), text.size()); }
    void add(const Rect& rect) {
        add(rect.x());
        add(rect.y());
        add(rect.width());
        add(rect.height());
    }
    void add(const Color* color) {
        // A missing colour is hashed as -1, which no part between 0 and 1 can be, so setting or
        // clearing a colour changes the hash.
        if (!color) return add(-1.0);
        add(color->red());
        add(color->green());
        add(color->blue());
        add(color->alpha());
    }
};

// A widget that a view brings along, as one scan found it. The view is held weakly and the widget
// is a plain pointer, so the record is meant for use right after the scan.
struct FoundWidget {
    std::weak_ptr<View> view;
    GtkWidget* widget = nullptr;
    Rect rect;  // in window coordinates
    bool visible = false;
    std::size_t painted = 0;  // the views painted before it
};

struct Scan {
    Signature signature;
    bool moving = false;  // a view's frame animates
    std::vector<FoundWidget> widgets;
    // The shown views that paint a background, in painting order, where they show: a widget under one
    // of them gives way to the drawing (an overlay over a page, an alert).
    struct Cover {
        Rect rect;
        const View* view;
        std::size_t order;  // its place in the painting
    };
    std::vector<Cover> covers;
    std::size_t painted = 0;
};

// Rectangles that merely touch do not intersect: one ending at y = 100 and one starting there
// leave each other alone.
bool intersects(const Rect& a, const Rect& b) {
    return a.x() < b.maxX() && b.x() < a.maxX() && a.y() < b.maxY() && b.y() < a.maxY();
}

// Final frames go into the signature: a moving view is drawn by the frame clock, not by a changed signature.
// The origin is where the view's superview's bounds origin shows in the window.
void scanTree(const View& view, bool visible, Point origin, bool isRoot, Scan& scan) {
    // Visibility is handed down, so a hidden or fully transparent view hides its subtree. The walk
    // still goes on below it: the widgets there are recorded as not visible and stay placed but
    // hidden, instead of being given back.
    visible = visible && !view.isHidden() && view.alpha() > 0;
    const Rect shown = view.presentationFrame();
    // The root fills the window from 0, 0 whatever its own frame says; the other views are placed
    // from their superview's origin.
    const Rect placed = isRoot ? Rect(0, 0, shown.width(), shown.height())
                               : Rect(origin.x + shown.x(), origin.y + shown.y(), shown.width(), shown.height());
    if (visible) {
        Signature& s = scan.signature;
        s.add(typeid(view).name());
        s.add(view.frame());
        s.add(view.bounds().origin.x);
        s.add(view.bounds().origin.y);
        s.add(view.alpha());
        s.add(view.backgroundColor().get());
        s.add(view.layer().cornerRadius());
        s.add(view.layer().borderWidth());
        s.add(view.layer().masksToBounds() ? 1.0 : 0.0);
        s.add(view.layer().borderColor().get());
        // State of a subclass reaches the signature through this text, so a change that shows in
        // its drawing but not in dumpDetails does not by itself cause a redraw.
        s.add(view.dumpDetails());
        // The count keeps different nestings apart: a view with two children and a chain of three
        // views are walked in the same order.
        s.add(static_cast<double>(view.subviews().size()));
        if (shown != view.frame()) scan.moving = true;
        // Counted before the view's cover and widget are recorded, so both carry the same number
        // and a view's own background does not count as painted after its widget.
        ++scan.painted;
        // The root is left out because its background lies beneath everything else.
        if (const auto& background = view.backgroundColor(); background && background->alpha() > 0 && !isRoot)
            scan.covers.push_back({placed, &view, scan.painted});
    }
    if (GtkWidget* widget = view.desktopWidget())
        scan.widgets.push_back({std::const_pointer_cast<View>(view.sharedAs<View>()), widget, placed, visible, scan.painted});
    // Bounds that do not start at zero shift the content: a view shown at y = 50 with bounds
    // origin 30 places a subview with y = 40 at 50 - 30 + 40 = 60.
    const Point inner{placed.x() - view.bounds().origin.x, placed.y() - view.bounds().origin.y};
    for (const auto& subview : view.subviews()) scanTree(*subview, visible, inner, false, scan);
}

// A widget shows only where nothing painted after its view lies over it.
void settleCovers(Scan& scan) {
    for (auto& found : scan.widgets) {
        if (!found.visible) continue;
        auto view = found.view.lock();
        // Backgrounds of the view's own descendants do not hide its widget; one painted later
        // elsewhere hides it even if it overlaps just a part.
        for (const auto& cover : scan.covers)
            if (cover.order > found.painted && !cover.view->isDescendantOfView(view.get()) &&
                intersects(cover.rect, found.rect))
                found.visible = false;
    }
}

// Walks up from the view that was hit, so a press on a subview inside a text field still finds the
// field.
std::shared_ptr<TextField> fieldAt(std::shared_ptr<View> view) {
    for (; view; view = view->superview())
        if (auto field = std::dynamic_pointer_cast<TextField>(view)) return field;
    return nullptr;
}

// One ancestor that is hidden, nearly transparent or closed to interaction is enough to rule the
// view out.
bool showsInTree(const View& view) {
    for (auto v = view.sharedAs<View>(); v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01 || !v->isUserInteractionEnabled()) return false;
    return true;
}

// The text fields a payer reaches with Tab: shown, enabled and not covered at their centres, in reading order.
std::vector<std::shared_ptr<TextField>> focusChain(Window& window) {
    std::vector<std::shared_ptr<TextField>> fields;
    std::vector<std::shared_ptr<View>> pending{window.sharedAs<View>()};
    while (!pending.empty()) {
        auto view = pending.back();
        pending.pop_back();
        if (view->isHidden()) continue;
        if (auto field = std::dynamic_pointer_cast<TextField>(view); field && field->isEnabled() && showsInTree(*field)) {
            const Rect b = field->bounds();
            // The hit test sees what lies on top at the field's centre: the field counts if the
            // hit is the field itself or a view inside it, and drops out if an overlay takes the
            // hit.
            auto hit = window.hitTest(field->convertPointToView({b.midX(), b.midY()}, nullptr));
            if (hit && hit->isDescendantOfView(field.get())) fields.push_back(field);
        }
        for (const auto& subview : view->subviews()) pending.push_back(subview);
    }
    auto place = [](const std::shared_ptr<TextField>& f) { return f->convertPointToView(f->bounds().origin, nullptr); };
    // The stack above yields no useful order, so fields are sorted by window position, rows first:
    // (200, 100), (20, 100), (20, 60) become (20, 60), (20, 100), (200, 100).
    std::stable_sort(fields.begin(), fields.end(), [&](const auto& a, const auto& b) {
        const Point pa = place(a), pb = place(b);
        return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
    });
    return fields;
}

// Carries the field through the clipboard's delayed answer without keeping it alive.
struct PasteTarget {
    std::weak_ptr<TextField> field;
};

void pasteReceived(GtkClipboard*, const gchar* text, gpointer data) {
    // Takes over the object made in requestPaste, so it is freed on each way out. The text is null
    // when the clipboard has none, and the field may have gone or stopped editing since the
    // request.
    std::unique_ptr<PasteTarget> target(static_cast<PasteTarget*>(data));
    auto field = target->field.lock();
    if (text && field && field->isEditing()) field->paste(text);
}

void requestPaste(GtkWidget* widget, const std::shared_ptr<TextField>& field) {
    gtk_clipboard_request_text(gtk_widget_get_clipboard(widget, GDK_SELECTION_CLIPBOARD), pasteReceived,
                               new PasteTarget{field});
}

}  // namespace

bool DesktopWindow::displayAvailable() {
    // Decided once per process: GTK is initialised on the first call, and later changes to the
    // environment are not noticed. Without either variable GTK is not touched at all, and a
    // display that cannot be opened gives false instead of ending the process.
    static const bool available = [] {
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x || !*x) && (!wayland || !*wayland)) return false;
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return available;
}

// The GTK side of the window and the state of its input. Callbacks receive its address as user
// data, so it must stay at one address while they are connected; the DesktopWindow holds it by
// pointer for that.
struct DesktopWindow::Native {
    Window* owner = nullptr;
    GtkWidget* toplevel = nullptr;
    GtkWidget* area = nullptr;
    GtkWidget* layer = nullptr;  // a fixed container over the area, for the views' own widgets
    GtkIMContext* im = nullptr;
    GSource* watch = nullptr;
    guint tick = 0;
    gulong afterPaint = 0;
    // Borrowed from the realized area: set by onRealize and cleared by onUnrealize.
    GdkFrameClock* clock = nullptr;
    bool shown = false;
    std::uint64_t synced = 0;  // the signature the window last asked to draw
    std::uint64_t frames = 0;
    // The picture is up to date once the frame count has passed this value, since asking for a
    // draw does not mean it has happened.
    std::uint64_t framesAtSync = 0;  // painted when the window last asked to draw
    std::function<void()> observer;
    cairo_surface_t* canvas = nullptr;  // the frame drawn last

    // Pointer.
    std::weak_ptr<View> pressed;
    // Set while a press that began in the editing field may turn into a selection.
    std::weak_ptr<TextField> dragField;
    std::int64_t anchor = 0;
    bool dragged = false;
    // Keyboard selection: the end that stays while Shift and the arrows move the other.
    std::weak_ptr<TextField> selecting;
    std::int64_t selectionAnchor = 0;

    struct Placement {
        GtkWidget* widget = nullptr;
        GtkWidget* home = nullptr;  // cleared by a weak pointer when the home goes
        Rect rect;
        bool visible = false;
    };
    // Held by pointer because GObject keeps the address of a placement's home member to clear it;
    // the entries must not move when the vector grows.
    std::vector<std::unique_ptr<Placement>> placements;

    Scan scan() const {
        Scan result;
        if (owner) scanTree(*owner, true, Point{0, 0}, true, result);
        settleCovers(result);
        return result;
    }

    void sync() {
        if (!owner || !shown) return;
        Scan now = scan();
        // The hash is stored when the draw is asked for, not when it is done, so the watch does
        // not ask again for the same picture.
        if (now.signature.hash != synced) {
            synced = now.signature.hash;
            framesAtSync = frames;
            gtk_widget_queue_draw(area);
        }
        // Runs even if the hash is unchanged, because a widget may have been moved or uncovered
        // without a change in the picture.
        place(now.widgets);
        // A running callback is not added twice; it ends itself when nothing moves any more.
        if (now.moving && !tick) tick = gtk_widget_add_tick_callback(area, onTick, this, nullptr);
    }

    // Each frame while views move: draw them where they are now.
    static gboolean onTick(GtkWidget*, GdkFrameClock*, gpointer data) {
        auto* self = static_cast<Native*>(data);
        // Queued before the check for movement, so the frame in which the motion ends is drawn
        // too.
        gtk_widget_queue_draw(self->area);
        Scan now = self->scan();
        self->place(now.widgets);
        if (now.moving) return G_SOURCE_CONTINUE;
        // Cleared so that sync can start a new callback for the next animation; the return value
        // removes this one.
        self->tick = 0;
        return G_SOURCE_REMOVE;
    }

    // Runs while the widget is being disposed of, so its address is compared and the widget itself
    // is not used.
    static void widgetGone(gpointer data, GObject* gone) {
        auto* self = static_cast<Native*>(data);
        std::erase_if(self->placements, [gone](const auto& p) {
            if (G_OBJECT(p->widget) != gone) return false;
            // The registration must go before the placement is freed, or GObject would later write
            // null into freed memory.
            if (p->home) g_object_remove_weak_pointer(G_OBJECT(p->home), reinterpret_cast<gpointer*>(&p->home));
            return true;
        });
    }

    Placement* placementOf(GtkWidget* widget) const {
        for (const auto& p : placements)
            if (p->widget == widget) return p.get();
        return nullptr;
    }

    static Rect pixels(const Rect& rect) {
        // Widgets sit on whole pixels and need some extent: x = 10.4 becomes 10, 10.5 becomes 11,
        // and a width of 0.2 becomes 1.
        return Rect(std::lround(rect.x()), std::lround(rect.y()), std::max(1L, std::lround(rect.width())),
                    std::max(1L, std::lround(rect.height())));
    }

    void place(const std::vector<FoundWidget>& found) {
        for (const auto& f : found) {
            const Rect to = pixels(f.rect);
            const int x = static_cast<int>(to.x()), y = static_cast<int>(to.y());
            Placement* p = placementOf(f.widget);
            if (!p) {
                auto made = std::make_unique<Placement>();
                p = made.get();
                p->widget = f.widget;
                // Remembers the parent the widget came from, so that giveBack can return it; it is
                // null for a widget without one.
                p->home = gtk_widget_get_parent(f.widget);
                if (p->home) g_object_add_weak_pointer(G_OBJECT(p->home), reinterpret_cast<gpointer*>(&p->home));
                placements.push_back(std::move(made));
                g_object_weak_ref(G_OBJECT(f.widget), widgetGone, this);
                // Removing the widget from its parent drops the parent's reference, which may be
                // the last, so one is held until the layer has taken its own.
                g_object_ref(f.widget);
                if (GtkWidget* parent = gtk_widget_get_parent(f.widget)) gtk_container_remove(GTK_CONTAINER(parent), f.widget);
                gtk_fixed_put(GTK_FIXED(layer), f.widget, x, y);
                g_object_unref(f.widget);
            } else if (p->rect.x() != to.x() || p->rect.y() != to.y()) {
                gtk_fixed_move(GTK_FIXED(layer), f.widget, x, y);
            }
            if (p->rect.size != to.size)
                gtk_widget_set_size_request(f.widget, static_cast<int>(to.width()), static_cast<int>(to.height()));
            p->rect = to;
            // Also looks at the widget's real state, because other code may have shown or hidden
            // it since the last placement.
            if (f.visible != p->visible || f.visible != static_cast<bool>(gtk_widget_get_visible(f.widget))) {
                p->visible = f.visible;
                if (f.visible) gtk_widget_show(f.widget);
                else gtk_widget_hide(f.widget);
            }
        }
        // Widgets whose views left the window go back where they came from.
        for (std::size_t i = placements.size(); i-- > 0;) {
            // The loop runs from the back because giveBack erases entry i, which would shift
            // entries not yet visited.
            GtkWidget* widget = placements[i]->widget;
            const bool still = std::any_of(found.begin(), found.end(), [&](const FoundWidget& f) { return f.widget == widget; });
            if (!still) giveBack(i);
        }
    }

    // Compares without changing a widget, since the watch asks this before the loop waits. With
    // equal counts, a match for each found widget leaves no placement over.
    bool placementsDiffer(const std::vector<FoundWidget>& found) const {
        if (found.size() != placements.size()) return true;
        for (const auto& f : found) {
            const Placement* p = placementOf(f.widget);
            if (!p || p->visible != f.visible || p->rect != pixels(f.rect)) return true;
        }
        return false;
    }

    void giveBack(std::size_t index) {
        // The entry leaves the list and its notification is removed first, so the container calls
        // below cannot reach a placement that is being given back.
        std::unique_ptr<Placement> p = std::move(placements[index]);
        placements.erase(placements.begin() + static_cast<std::ptrdiff_t>(index));
        g_object_weak_unref(G_OBJECT(p->widget), widgetGone, this);
        // Keeps the widget alive between leaving the layer and entering its old home.
        g_object_ref(p->widget);
        gtk_container_remove(GTK_CONTAINER(layer), p->widget);
        // If the old parent has gone, the widget is left without one and lives on only if
        // something else holds a reference.
        if (p->home) {
            g_object_remove_weak_pointer(G_OBJECT(p->home), reinterpret_cast<gpointer*>(&p->home));
            gtk_container_add(GTK_CONTAINER(p->home), p->widget);
            gtk_widget_show(p->widget);
        }
        g_object_unref(p->widget);
    }

    // The watch's prepare runs once per turn of the main queue, before it waits: nothing to do while idle.
    static gboolean watchPrepare(GSource* source, gint* timeout) {
        *timeout = -1;
        // The pointer to the Native lies directly behind the GSource, in the extra room the
        // constructor asks for.
        auto* self = *reinterpret_cast<Native**>(reinterpret_cast<char*>(source) + sizeof(GSource));
        if (!self->owner || !self->shown) return FALSE;
        Scan now = self->scan();
        // True sends the loop straight to watchDispatch; after its sync the hashes and places
        // agree, and the source is quiet again.
        return now.signature.hash != self->synced || self->placementsDiffer(now.widgets);
    }
    // Prepare alone decides whether there is work; nothing that happens during the wait can make
    // this source ready.
    static gboolean watchCheck(GSource*) { return FALSE; }
    static gboolean watchDispatch(GSource* source, GSourceFunc, gpointer) {
        auto* self = *reinterpret_cast<Native**>(reinterpret_cast<char*>(source) + sizeof(GSource));
        self->sync();
        return G_SOURCE_CONTINUE;
    }

    static gboolean onDraw(GtkWidget*, cairo_t* cairo, gpointer data) {
        auto* self = static_cast<Native*>(data);
        if (!self->owner) return FALSE;
        // Layout comes first because it can move the views that are about to be painted.
        self->owner->layoutIfNeeded();
        // Drawn on an image as the pictures are, at the display's scale, then put on screen as it is: the
        // same rasteriser gives the same pixels.
        const int scale = gtk_widget_get_scale_factor(self->area);
        // The image is sized in device pixels: 400 wide at scale 2 makes 800. The device scale set
        // below lets the views go on drawing in their own units.
        const int width = gtk_widget_get_allocated_width(self->area) * scale;
        const int height = gtk_widget_get_allocated_height(self->area) * scale;
        // The image is kept between frames and replaced when its pixel size changes, for example
        // when the window moves to a display with another scale.
        if (!self->canvas || cairo_image_surface_get_width(self->canvas) != width ||
            cairo_image_surface_get_height(self->canvas) != height) {
            if (self->canvas) cairo_surface_destroy(self->canvas);
            self->canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height));
        }
        cairo_surface_set_device_scale(self->canvas, scale, scale);
        cairo_t* image = cairo_create(self->canvas);
        paintViewTree(image, *self->owner);
        cairo_destroy(image);
        cairo_save(cairo);
        // Replaces what is on the surface instead of blending with it, so transparent parts of the
        // picture come through as they are.
        cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cairo, self->canvas, 0, 0);
        cairo_paint(cairo);
        cairo_restore(cairo);
        // Counted after the picture is on the surface, because isUpToDate relies on this number to
        // know that a requested draw has taken place.
        ++self->frames;
        return TRUE;
    }

    static void onAfterPaint(GdkFrameClock*, gpointer data) {
        auto* self = static_cast<Native*>(data);
        // The clock serves the whole toplevel, so this can also follow a frame in which the
        // drawing area itself was not redrawn.
        if (self->observer) self->observer();
    }

    static void onRealize(GtkWidget* widget, gpointer data) {
        auto* self = static_cast<Native*>(data);
        // The input method needs the area's native window, which exists from realize to unrealize.
        gtk_im_context_set_client_window(self->im, gtk_widget_get_window(widget));
        self->clock = gtk_widget_get_frame_clock(widget);
        if (self->clock) self->afterPaint = g_signal_connect(self->clock, "after-paint", G_CALLBACK(onAfterPaint), self);
    }

    static void onUnrealize(GtkWidget*, gpointer data) {
        auto* self = static_cast<Native*>(data);
        if (self->clock && self->afterPaint) g_signal_handler_disconnect(self->clock, self->afterPaint);
        self->clock = nullptr;
        self->afterPaint = 0;
        gtk_im_context_set_client_window(self->im, nullptr);
    }

    static void onSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
        auto* self = static_cast<Native*>(data);
        if (!self->owner) return;
        const Size size{static_cast<double>(allocation->width), static_cast<double>(allocation->height)};
        const Size now = self->owner->bounds().size;
        // Compares rounded sizes, so a window 400.4 wide is not resized to 400 by an allocation
        // that did not really change it.
        if (std::lround(now.width) != allocation->width || std::lround(now.height) != allocation->height)
            self->owner->transitionToSize(size);
    }

    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<Native*>(data);
        if (!self->owner) return FALSE;
        Window* owner = self->owner;
        // Holds the window until the handler is done, in case leaving the screen releases it.
        auto keep = owner->sharedAs<Window>();
        // The payer leaves the screen on top as its own way out would; without one the window just hides.
        if (!owner->performEscape()) owner->setHidden(true);
        else self->hideToplevel();
        // Tells GTK that the close request is handled; otherwise it would destroy the toplevel,
        // which is left to the destructor.
        return TRUE;
    }

    void hideToplevel() {
        // Cleared first, so the watch and sync do nothing while the window is hidden.
        shown = false;
        if (toplevel) gtk_widget_hide(toplevel);
    }

    // Keyboard, paste and input-method handling go through here: a field must be first responder
    // and also editing, or the result is null.
    std::shared_ptr<TextField> focusedField() const {
        if (!owner) return nullptr;
        auto field = std::dynamic_pointer_cast<TextField>(owner->firstResponder());
        return field && field->isEditing() ? field : nullptr;
    }

    static gboolean onButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<Native*>(data);
        // GTK reports a double click as extra events besides the plain presses; those are passed
        // over so that a press is handled once.
        if (!self->owner || event->type != GDK_BUTTON_PRESS) return FALSE;
        // Brings the keyboard back to the drawing area, for instance after one of the widgets laid
        // over it had the focus.
        gtk_widget_grab_focus(widget);
        const Point point{event->x, event->y};
        self->owner->layoutIfNeeded();
        auto hit = self->owner->hitTest(point);
        if (event->button == GDK_BUTTON_SECONDARY) {
            auto field = fieldAt(hit);
            // The menu opens for the field being edited and no other; a secondary press elsewhere
            // is taken without effect.
            if (field && field == self->focusedField()) self->pasteMenu(field, reinterpret_cast<GdkEvent*>(event));
            return TRUE;
        }
        if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
        // A press just notes the view it hit. The tap is sent on release, if the same view is
        // still under the pointer.
        self->pressed = hit;
        self->dragged = false;
        self->dragField.reset();
        if (auto field = fieldAt(hit); field && field == self->focusedField()) {
            // A press in the field that edits puts the caret there; dragging from it selects.
            self->anchor = field->offsetAtPoint(field->convertPointFromView(point, nullptr));
            field->selectRange(self->anchor, 0);
            self->dragField = field;
            self->selecting.reset();
        }
        return TRUE;
    }

    static gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
        auto* self = static_cast<Native*>(data);
        auto field = self->dragField.lock();
        if (!field || !(event->state & GDK_BUTTON1_MASK) || !field->isEditing()) return FALSE;
        const std::int64_t at = field->offsetAtPoint(field->convertPointFromView({event->x, event->y}, nullptr));
        // Stays true even if the pointer comes back to where it started, so a drag does not end as
        // a tap.
        if (at != self->anchor) self->dragged = true;
        // The range needs its lower end and a length: with the anchor at 5, a pointer at 2 selects
        // from 2 for 3, and a pointer at 9 selects from 5 for 4.
        field->selectRange(std::min(at, self->anchor), std::abs(at - self->anchor));
        return TRUE;
    }

    static gboolean onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<Native*>(data);
        if (!self->owner || event->button != GDK_BUTTON_PRIMARY) return FALSE;
        auto pressed = self->pressed.lock();
        self->pressed.reset();
        self->dragField.reset();
        if (!pressed || self->dragged) return TRUE;
        const Point point{event->x, event->y};
        self->owner->layoutIfNeeded();
        // The hit is tested again after a layout, because the tree may have changed between press
        // and release.
        if (self->owner->hitTest(point) == pressed) self->owner->tapAtPoint(point);
        return TRUE;
    }

    void pasteMenu(const std::shared_ptr<TextField>& field, GdkEvent* event) {
        GtkWidget* menu = gtk_menu_new();
        GtkWidget* item = gtk_menu_item_new_with_mnemonic("_Paste");
        // Owned by the signal connection: the last argument's function frees it when the
        // connection goes, whether or not the item was chosen.
        auto* target = new PasteTarget{field};
        g_signal_connect_data(
            item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                auto* target = static_cast<PasteTarget*>(data);
                if (auto f = target->field.lock(); f && f->window()) {
                    // The window is looked up when the item is chosen, since the field may have
                    // left its window while the menu was open.
                    if (auto* desktop = desktopWindowOf(*f->window()))
                        requestPaste(GTK_WIDGET(desktop->toplevel()), f);
                }
            }),
            target, +[](gpointer data, GClosure*) { delete static_cast<PasteTarget*>(data); }, GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        gtk_widget_show_all(menu);
        gtk_menu_attach_to_widget(GTK_MENU(menu), area, nullptr);
        g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                             // Destroyed after the activation that ends it has run.
                             g_idle_add([](gpointer m) { gtk_widget_destroy(GTK_WIDGET(m)); return G_SOURCE_REMOVE; }, shell);
                         }),
                         nullptr);
        gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
    }

    void moveFocus(bool forward) {
        // The chain is built anew for each key press, so fields that were shown, hidden or covered
        // in the meantime are taken into account.
        auto chain = focusChain(*owner);
        if (chain.empty()) return;
        auto current = focusedField();
        auto it = std::find(chain.begin(), chain.end(), current);
        std::shared_ptr<TextField> next;
        // Without a current field in the chain, Tab starts at the first and Shift+Tab at the last;
        // past either end the focus wraps round.
        if (it == chain.end()) next = forward ? chain.front() : chain.back();
        else if (forward) next = std::next(it) == chain.end() ? chain.front() : *std::next(it);
        else next = it == chain.begin() ? chain.back() : *std::prev(it);
        next->becomeFirstResponder();
    }

    // Takes the ends in either order and passes on whether the field accepted the range, which
    // arrow uses to try again.
    static bool selectBetween(const std::shared_ptr<TextField>& field, std::int64_t a, std::int64_t b) {
        return field->selectRange(std::min(a, b), std::abs(b - a));
    }

    // The end of the selection that stays while Shift moves the other; a new one when the selection
    // changed otherwise since.
    std::int64_t anchorFor(const std::shared_ptr<TextField>& field, std::int64_t start, std::int64_t end, int direction) {
        // The old anchor holds while it is still one end of the selection. Otherwise a new one is
        // chosen opposite the movement: with 3 to 7 selected, Shift+Left keeps 7 and Shift+Right
        // keeps 3.
        if (selecting.lock() != field || (selectionAnchor != start && selectionAnchor != end)) {
            selecting = field;
            selectionAnchor = direction < 0 ? end : start;
        }
        return selectionAnchor;
    }

    // Left or Right: the caret a character on (a pair of units counts as one), or the selection grown.
    void arrow(const std::shared_ptr<TextField>& field, int direction, bool extend) {
        auto range = field->selectedRange();
        const std::int64_t length = field->textLength();
        // A field that reports no selection is treated as having its caret at the end of the text.
        const std::int64_t start = range ? range->location : length, end = range ? range->end() : length;
        auto clamp = [length](std::int64_t at) { return std::clamp<std::int64_t>(at, 0, length); };
        if (!extend) {
            selecting.reset();
            // A plain arrow first collapses a selection to its edge: with 3 to 7 selected, Left
            // goes to 3 and Right to 7. Without one the caret moves by one unit, held between 0
            // and the length.
            const std::int64_t at = start != end ? (direction < 0 ? start : end) : clamp(start + direction);
            // A refused offset means the caret would land inside a pair, so it goes one unit
            // further: before a pair at 4, offset 5 is refused and 6 is taken.
            if (!field->selectRange(at, 0)) field->selectRange(clamp(at + direction), 0);
            return;
        }
        const std::int64_t anchor = anchorFor(field, start, end, direction);
        // The end that is not the anchor moves: with 3 to 7 selected and anchor 3, Shift+Left
        // gives 3 to 6.
        const std::int64_t at = clamp((anchor == start ? end : start) + direction);
        if (!selectBetween(field, anchor, at)) selectBetween(field, anchor, clamp(at + direction));
    }

    // Home or End.
    void jump(const std::shared_ptr<TextField>& field, std::int64_t to, bool extend) {
        auto range = field->selectedRange();
        const std::int64_t length = field->textLength();
        const std::int64_t start = range ? range->location : length, end = range ? range->end() : length;
        if (!extend) {
            selecting.reset();
            field->selectRange(to, 0);
            return;
        }
        // The jump's direction picks the anchor: with 3 to 7 selected and no earlier anchor,
        // Shift+Home selects 0 to 7, and Shift+End selects from 3 to the end of the text.
        selectBetween(field, anchorFor(field, start, end, to == 0 ? -1 : 1), to);
    }

    static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer data) {
        auto* self = static_cast<Native*>(data);
        if (!self->owner) return FALSE;
        auto keep = self->owner->sharedAs<Window>();
        auto field = self->focusedField();
        // The input method sees the key first while a field is edited, because it may need Return,
        // Backspace or the arrows for text being composed. Finished text arrives through onCommit,
        // not from this handler.
        if (field && gtk_im_context_filter_keypress(self->im, event)) return TRUE;
        // The mask drops states such as Caps Lock and Num Lock, which would otherwise get in the
        // way of the tests below.
        const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        const bool shift = modifiers & GDK_SHIFT_MASK;
        const bool control = modifiers & GDK_CONTROL_MASK;
        switch (event->keyval) {
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
        case GDK_KEY_ISO_Left_Tab:
            // Shift+Tab can arrive as a key value of its own, so either sign of it moves
            // backwards.
            self->moveFocus(!shift && event->keyval != GDK_KEY_ISO_Left_Tab);
            return TRUE;
        case GDK_KEY_Escape:
            self->owner->performEscape();
            return TRUE;
        default:
            break;
        }
        // The keys below edit a field; without one they are left for GTK to handle.
        if (!field) return FALSE;
        const std::int64_t length = field->textLength();
        switch (event->keyval) {
        case GDK_KEY_BackSpace:
            self->selecting.reset();
            field->deleteBackward();
            return TRUE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            field->pressReturn();
            return TRUE;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left:
            self->arrow(field, -1, shift);
            return TRUE;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            self->arrow(field, 1, shift);
            return TRUE;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            self->jump(field, 0, shift);
            return TRUE;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            self->jump(field, length, shift);
            return TRUE;
        default:
            break;
        }
        // Both letters are tested because Caps Lock or Shift changes the key value.
        if (control && (event->keyval == GDK_KEY_v || event->keyval == GDK_KEY_V)) {
            requestPaste(widget, field);
            return TRUE;
        }
        if (control && (event->keyval == GDK_KEY_a || event->keyval == GDK_KEY_A)) {
            self->selecting.reset();
            field->selectRange(0, length);
            return TRUE;
        }
        return FALSE;
    }

    static gboolean onKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
        auto* self = static_cast<Native*>(data);
        // Releases go to the input method too, since some methods follow a key from press to
        // release.
        return self->focusedField() && gtk_im_context_filter_keypress(self->im, event);
    }

    static void onCommit(GtkIMContext*, const gchar* text, gpointer data) {
        auto* self = static_cast<Native*>(data);
        if (auto field = self->focusedField(); field && text && *text) {
            // Typing changes the text and the caret, so the kept end of a keyboard selection no
            // longer applies.
            self->selecting.reset();
            field->typeText(text);
        }
    }

    static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
        gtk_im_context_focus_in(static_cast<Native*>(data)->im);
        return FALSE;
    }

    static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
        gtk_im_context_focus_out(static_cast<Native*>(data)->im);
        return FALSE;
    }
};

DesktopWindow::DesktopWindow(Window& window) : native_(std::make_unique<Native>()) {
    Native* n = native_.get();
    // A plain pointer back to the window: the window must outlive this object, whose destructor
    // clears it.
    n->owner = &window;
    const Size size = window.bounds().size;
    n->toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Takes a reference of its own, so the pointer stays valid even after the toplevel is
    // destroyed, until the destructor drops it.
    g_object_ref_sink(n->toplevel);
    gtk_window_set_default_size(GTK_WINDOW(n->toplevel), std::max(1, static_cast<int>(std::lround(size.width))),
                                std::max(1, static_cast<int>(std::lround(size.height))));
    GtkWidget* overlay = gtk_overlay_new();
    n->area = gtk_drawing_area_new();
    // A drawing area takes no focus by default, and without focus it would receive no key events.
    gtk_widget_set_can_focus(n->area, TRUE);
    gtk_widget_add_events(n->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK |
                                       GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
    n->layer = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(overlay), n->area);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), n->layer);
    // The layer takes no input itself: what falls between its widgets reaches the drawing area.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), n->layer, TRUE);
    gtk_container_add(GTK_CONTAINER(n->toplevel), overlay);
    gtk_widget_show_all(overlay);

    n->im = gtk_im_multicontext_new();
    g_signal_connect(n->im, "commit", G_CALLBACK(Native::onCommit), n);
    g_signal_connect(n->area, "draw", G_CALLBACK(Native::onDraw), n);
    g_signal_connect(n->area, "realize", G_CALLBACK(Native::onRealize), n);
    g_signal_connect(n->area, "unrealize", G_CALLBACK(Native::onUnrealize), n);
    g_signal_connect(n->area, "size-allocate", G_CALLBACK(Native::onSizeAllocate), n);
    g_signal_connect(n->area, "button-press-event", G_CALLBACK(Native::onButtonPress), n);
    g_signal_connect(n->area, "button-release-event", G_CALLBACK(Native::onButtonRelease), n);
    g_signal_connect(n->area, "motion-notify-event", G_CALLBACK(Native::onMotion), n);
    g_signal_connect(n->area, "key-press-event", G_CALLBACK(Native::onKeyPress), n);
    g_signal_connect(n->area, "key-release-event", G_CALLBACK(Native::onKeyRelease), n);
    g_signal_connect(n->area, "focus-in-event", G_CALLBACK(Native::onFocusIn), n);
    g_signal_connect(n->area, "focus-out-event", G_CALLBACK(Native::onFocusOut), n);
    g_signal_connect(n->toplevel, "delete-event", G_CALLBACK(Native::onDelete), n);

    // Static because the source keeps a pointer to this table instead of a copy.
    static GSourceFuncs watchFuncs = {Native::watchPrepare, Native::watchCheck, Native::watchDispatch, nullptr, nullptr, nullptr};
    n->watch = g_source_new(&watchFuncs, sizeof(GSource) + sizeof(Native*));
    *reinterpret_cast<Native**>(reinterpret_cast<char*>(n->watch) + sizeof(GSource)) = n;
    // Before the toolkit's own redraw, so a change made in this turn is painted in the next frame.
    g_source_set_priority(n->watch, GDK_PRIORITY_REDRAW - 1);
    // The main context takes its own reference, which is why the destructor both destroys the
    // source and drops one.
    g_source_attach(n->watch, nullptr);
}

DesktopWindow::~DesktopWindow() {
    Native* n = native_.get();
    // Cleared first, so callbacks that still run during the teardown find no window and return.
    // The widgets are then given back before the toplevel is destroyed, or those still in the
    // layer would be destroyed with it.
    n->owner = nullptr;
    g_source_destroy(n->watch);
    g_source_unref(n->watch);
    while (!n->placements.empty()) n->giveBack(n->placements.size() - 1);
    if (n->tick) gtk_widget_remove_tick_callback(n->area, n->tick);
    g_signal_handlers_disconnect_by_data(n->im, n);
    g_signal_handlers_disconnect_by_data(n->toplevel, n);
    gtk_im_context_set_client_window(n->im, nullptr);
    // Does what onUnrealize would do: the area's handlers are disconnected before the toplevel is
    // destroyed, so that callback no longer runs.
    if (n->clock && n->afterPaint) g_signal_handler_disconnect(n->clock, n->afterPaint);
    g_signal_handlers_disconnect_by_data(n->area, n);
    gtk_widget_destroy(n->toplevel);
    g_object_unref(n->toplevel);
    g_object_unref(n->im);
    if (n->canvas) cairo_surface_destroy(n->canvas);
}

void DesktopWindow::show(GtkWindow* host) {
    Native* n = native_.get();
    if (host) {
        // Keeps the window above its host and, being modal, blocks the host's input while it is
        // open.
        gtk_window_set_transient_for(GTK_WINDOW(n->toplevel), host);
        gtk_window_set_modal(GTK_WINDOW(n->toplevel), TRUE);
    }
    // A window of the running application: the desktop groups it under the application's identifier.
    if (GApplication* application = g_application_get_default()) {
        if (const char* identifier = g_application_get_application_id(application)) {
            gdk_set_program_class(identifier);
            gtk_window_set_title(GTK_WINDOW(n->toplevel), identifier);
        }
    }
    n->shown = true;
    // Forgets the last picture, so the sync below queues a draw even if the tree is the same as
    // when the window was hidden.
    n->synced = 0;
    gtk_widget_show(n->toplevel);
    gtk_window_present(GTK_WINDOW(n->toplevel));
    gtk_widget_grab_focus(n->area);
    n->sync();
}

void DesktopWindow::hide() { native_->hideToplevel(); }

bool DesktopWindow::isUpToDate() const {
    const Native* n = native_.get();
    // A running frame callback means that views are moving, so the picture cannot be final yet.
    if (!n->shown || n->tick) return false;
    Scan now = n->scan();
    // Four things must hold: nothing moves, the tree hashes to what was last synced, a frame was
    // painted since that sync, and the widgets are where the scan wants them.
    return !now.moving && now.signature.hash == n->synced && n->frames > n->framesAtSync && !n->placementsDiffer(now.widgets);
}

bool DesktopWindow::isShown() const { return native_->shown; }

GtkWindow* DesktopWindow::toplevel() const { return GTK_WINDOW(native_->toplevel); }

std::uint64_t DesktopWindow::framesPainted() const { return native_->frames; }

// Replaces the previous observer; an empty function turns the notification off.
void DesktopWindow::setFramePaintedObserver(std::function<void()> observer) { native_->observer = std::move(observer); }

}  // namespace obrix::platform
