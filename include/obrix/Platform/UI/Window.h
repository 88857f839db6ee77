#pragma once

#include <memory>
#include <string>

#include <obrix/Platform/UI/View.h>

typedef struct _GtkWindow GtkWindow;

namespace obrix::platform {

class DesktopWindow;
class ViewController;

// The root of a view tree on screen. Made hidden; makeKeyAndVisible shows it, and with it every view
// controller whose view lies in it receives its appearance callbacks. Presented controllers' views are laid
// over the whole window as its topmost subviews.
class Window : public View {
public:
    Window();  // a phone-sized window, 375 x 667
    explicit Window(Rect frame);

    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    // Puts the controller's view, sized to the window, in place of the old root's view.
    void setRootViewController(const std::shared_ptr<ViewController>& controller);

    void makeKeyAndVisible();
    bool isKeyWindow() const;
    // The window made key last, while it lives.
    static std::shared_ptr<Window> keyWindow();
    void setHidden(bool hidden) override;

    // A payer's tap at a point in window coordinates: the hit view's tap gesture recognizer (the deepest one
    // up to the first control) recognises it; unless that recognizer cancels touches in its view, the touch
    // then goes from the hit view up its superviews to the first that takes it (a control, a table row).
    // Returns whether anything took the tap.
    bool tapAtPoint(Point point);
    // A tap at the centre of the view, hit-tested like any other: a view covered by another gets nothing.
    bool tapView(const std::shared_ptr<View>& view);

    // A picture of the whole window as it shows now (see Picture), written as a PNG file of the window's
    // size. Returns false when the file cannot be written.
    bool writePNGToFile(const std::string& path);

    // The window takes a new size (it turns, or the desktop resizes it): the root and every presented
    // controller hear of it first, then the window and their views take the size.
    void transitionToSize(Size size);

    // On the desktop. Without this, a window is a tree drawn into pictures only (tests, runs without a
    // display). Set, and with a display there (DISPLAY or WAYLAND_DISPLAY), makeKeyAndVisible shows it as a
    // desktop window of its size, drawn as its pictures are and redrawn whenever the tree changes; the
    // payer's pointer and keys reach it as taps and edits, its web views show their pages in it, resizing
    // it is transitionToSize, and closing it takes the way out of the screen on top (see performEscape).
    void setShowsOnDesktop(bool shows) { showsOnDesktop_ = shows; }
    bool showsOnDesktop() const { return showsOnDesktop_; }
    // Whether a display is there for desktop windows (the toolkit starts on it the first time).
    static bool isDesktopAvailable();
    // Whether the window shows on the desktop now.
    bool isOnDesktop() const;
    // For a GTK host with a window of its own: shows this window on the desktop, modal and transient for
    // the host's window, and makes it key. False, showing nothing, without a display or a host window.
    bool showModalForHostWindow(GtkWindow* host);
    // The way out of the screen on top, as the payer's close of the window takes it: the Back action of
    // the navigation item of the topmost shown screen (a screen laid over another's view counts as on top
    // of it), else a pop when the controller on top is a navigation controller holding more than one.
    // Returns whether one was taken.
    bool performEscape();

    std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }
    // The controller on top: the root's chain of presented controllers, followed to its end.
    std::shared_ptr<ViewController> topViewController() const;

private:
    friend class View;
    friend DesktopWindow* desktopWindowOf(const Window& window);
    void showOnDesktop(GtkWindow* host);

    std::shared_ptr<ViewController> rootViewController_;
    std::weak_ptr<View> firstResponder_;
    bool showsOnDesktop_ = false;
    std::shared_ptr<DesktopWindow> desktop_;
};

}  // namespace obrix::platform
