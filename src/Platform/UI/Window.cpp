/*
 * Holds a tree of views under one root controller and can show it in a desktop window. One
 * process-wide slot names the key window without keeping it alive. Taps and Escape enter here and
 * are passed to the views, recognizers and controllers that lie on top. Showing, hiding and
 * resizing are spread from here over the tree, so the controllers hear of them.
 */
#include <obrix/Platform/UI/Picture.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/UI/Control.h"
#include "Platform/UI/DesktopWindow.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/ViewControllerTransitionCoordinator.h"

namespace obrix::platform {

namespace {
std::weak_ptr<Window>& keyWindowSlot() {
    static std::weak_ptr<Window> window;
    return window;
}
}  // namespace

std::shared_ptr<Window> Window::keyWindow() { return keyWindowSlot().lock(); }

Window::Window() : Window(Rect(0, 0, 375, 667)) {}

// The flag is set directly, since a new window has nothing on screen to change; the first
// setHidden(false) is then a real change and reports the appearance.
Window::Window(Rect frame) : View(frame) { hidden_ = true; }

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
    if (controller == rootViewController_) return;
    // Asking isViewLoaded() first avoids loading the old controller's view just to remove it.
    if (rootViewController_ && rootViewController_->isViewLoaded()) rootViewController_->view()->removeFromSuperview();
    rootViewController_ = controller;
    if (!controller) return;
    auto rootView = controller->view();
    rootView->setFrame(bounds());
    insertSubview(rootView, 0);
}

void Window::makeKeyAndVisible() {
    keyWindowSlot() = sharedAs<Window>();
    setHidden(false);
    if (showsOnDesktop_ && DesktopWindow::displayAvailable()) showOnDesktop(nullptr);
}

void Window::showOnDesktop(GtkWindow* host) {
    if (!desktop_) desktop_ = std::make_shared<DesktopWindow>(*this);
    desktop_->show(host);
}

bool Window::isDesktopAvailable() { return DesktopWindow::displayAvailable(); }

bool Window::isOnDesktop() const { return desktop_ && desktop_->isShown(); }

bool Window::showModalForHostWindow(GtkWindow* host) {
    if (!host || !DesktopWindow::displayAvailable()) return false;
    showsOnDesktop_ = true;
    keyWindowSlot() = sharedAs<Window>();
    setHidden(false);
    showOnDesktop(host);
    return true;
}

DesktopWindow* desktopWindowOf(const Window& window) {
    return window.isOnDesktop() ? window.desktop_.get() : nullptr;
}

namespace {

// The Back action of the topmost shown screen: views are searched from the top down, a screen's subviews
// (a screen laid over it) before the screen itself.
NavigationItem::BackAction topmostBackAction(const View& view) {
    // A hidden or almost transparent view takes its entire subtree out of the search.
    if (view.isHidden() || view.alpha() < 0.01) return nullptr;
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto action = topmostBackAction(**it)) return action;
    if (auto owner = view.owningViewController())
        if (const auto& action = owner->navigationItem()->backAction()) return action;
    return nullptr;
}

}  // namespace

// A Back action wins over popping the navigation stack, and the stack is popped only while a
// screen lies beneath the current one. False tells the caller that Escape found nothing to do.
bool Window::performEscape() {
    if (auto action = topmostBackAction(*this)) {
        action(nullptr);
        return true;
    }
    auto navigation = std::dynamic_pointer_cast<NavigationController>(topViewController());
    if (navigation && navigation->viewControllers().size() > 1) {
        navigation->popViewControllerAnimated(true);
        return true;
    }
    return false;
}

bool Window::isKeyWindow() const { return keyWindowSlot().lock().get() == this; }

void Window::setHidden(bool hidden) {
    if (hidden == isHidden()) return;
    // Showing or hiding the window moves the whole tree on or off screen.
    changeAppearance(!isHidden(), !hidden, [&] { View::setHidden(hidden); });
    if (hidden && desktop_) desktop_->hide();
}

// Recognizers get the tap first, then handleTap() from the hit view upwards. If a recognizer took
// it and does not cancel touches, the views still get it, and the result is true even if none of
// them handles it.
bool Window::tapAtPoint(Point point) {
    layoutIfNeeded();
    auto hit = hitTest(point);
    if (!hit) return false;
    // The deepest tap recognizer up to the first control recognises; a control keeps the tap from
    // recognizers of its superviews.
    bool recognized = false;
    bool cancels = false;
    for (auto v = hit; v && !recognized; v = v->superview()) {
        for (const auto& recognizer : v->gestureRecognizers()) {
            if (recognizer->isEnabled() && recognizer->recognizeTap(point)) {
                recognized = true;
                cancels = recognizer->cancelsTouchesInView();
                break;
            }
        }
        // Checked after the control's own recognizers, so these still get their turn.
        if (dynamic_cast<Control*>(v.get())) break;
    }
    if (recognized && cancels) return true;
    for (auto v = hit; v; v = v->superview())
        if (v->handleTap(point)) return true;
    return recognized;
}

bool Window::tapView(const std::shared_ptr<View>& view) {
    if (!view || view->window().get() != this) return false;
    Rect b = view->bounds();
    // The tap goes through the hit test, so a view covering the centre receives it instead.
    return tapAtPoint(view->convertPointToView({b.midX(), b.midY()}, nullptr));
}

bool Window::writePNGToFile(const std::string& path) {
    auto picture = Picture::ofView(sharedAs<View>());
    return picture && picture->writePNGToFile(path);
}

std::shared_ptr<ViewController> Window::topViewController() const {
    auto top = rootViewController_;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

// The controllers are told before the frame changes, so they still see the old size. Presented
// screens are resized too, but only views already loaded that lie directly in this window.
void Window::transitionToSize(Size size) {
    std::vector<std::shared_ptr<ViewController>> chain;
    // A list taken up front keeps the controllers alive and their order fixed even if one presents
    // or dismisses during the callbacks.
    for (auto c = rootViewController_; c; c = c->presentedViewController()) chain.push_back(c);
    auto coordinator = std::make_shared<ViewControllerTransitionCoordinator>();
    for (const auto& c : chain) c->viewWillTransitionToSize(size, coordinator);
    setFrame(Rect(frame().origin, size));
    for (const auto& c : chain)
        if (auto view = c->viewIfLoaded(); view && view->superview().get() == this) view->setFrame(Rect(Point{0, 0}, size));
}

}  // namespace obrix::platform
