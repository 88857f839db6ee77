#pragma once

#include <cstdint>
#include <functional>
#include <memory>

typedef struct _GtkWindow GtkWindow;

namespace obrix::platform {

class Window;

// A Window's toplevel on the desktop: one drawing area painted by the same renderer as the pictures,
// redrawn only when the tree changes (checked once per turn of the main queue, so an idle window costs
// nothing) and every frame of the frame clock while a view moves; the views' own toolkit widgets (web
// pages) are laid over it at their views' frames. A pointer press and release in one view is a tap, keys
// go to the first responder. Made, used and ended on the main thread, by its Window.
class DesktopWindow {
public:
    // Whether a display is there; the toolkit starts on it the first time.
    static bool displayAvailable();

    explicit DesktopWindow(Window& window);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Shows the toplevel at the window's size; with a host, modal and transient for it.
    void show(GtkWindow* host);
    void hide();
    bool isShown() const;
    GtkWindow* toplevel() const;

    // Whether what shows is what the tree says: nothing moves, every web page is in place and the last
    // change has been painted.
    bool isUpToDate() const;
    // Frames painted so far, and a step run after each frame the frame clock paints.
    std::uint64_t framesPainted() const;
    void setFramePaintedObserver(std::function<void()> observer);

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

// The desktop window that shows the window, if it shows on the desktop now.
DesktopWindow* desktopWindowOf(const Window& window);

}  // namespace obrix::platform
