// A payer at a desktop window: the X server's own input (XTest through xdotool) and its own screenshots.
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <obrix/Platform/UI/Picture.h>

#include "Controllers/CardInputViewController.h"
#include "support/EntryObjectSupport.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/DesktopWindow.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextField.h"
#include "Platform/Web/WebView.h"
#include "support/ThreeDSecureTestSupport.h"

namespace obrix::test {
namespace {

using platform::Point;

// The X side, defined below the rest: its headers' macros would clash with the others.
unsigned long xidOf(GdkWindow* window);
// The close request a window manager sends when the payer closes the window.
bool requestClose(unsigned long xid);

// GLib returns a string that the caller must free, or null when the program is not found; g_free
// accepts null.
bool hasProgram(const char* name) {
    gchar* path = g_find_program_in_path(name);
    const bool found = path != nullptr;
    g_free(path);
    return found;
}

// Runs xdotool and waits for it; the events it makes wait in the server until the main queue runs.
bool xdotool(const std::vector<std::string>& args) {
    // The array borrows the strings' pointers, so args must live until the call returns. The null
    // at the end marks the end of the list for GLib.
    std::vector<gchar*> argv{const_cast<gchar*>("xdotool")};
    for (const auto& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
    argv.push_back(nullptr);
    gint status = 0;
    GError* error = nullptr;
    // No output buffers are passed, so what xdotool prints goes to the test's own output.
    const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                  nullptr, &status, &error);
    g_clear_error(&error);
    // Having started is not enough: the program must also have exited with status zero.
    return ran && g_spawn_check_wait_status(status, nullptr);
}

// Shows the merchant's screen in a window on the X desktop and gives the tests a payer's hands.
// Clicks are given in the window's coordinates and moved to the screen's by the origin that SetUp
// reads. Input only reaches the window when the main queue runs, so an action is followed by a
// wait for its effect.
class DesktopWindowTest : public EntryObjectTest {
protected:
    void SetUp() override {
        // The skips come before the base's SetUp, so a skipped test has nothing to take down.
        if (!platform::Window::isDesktopAvailable()) GTEST_SKIP() << "no display";
        if (!hasProgram("xdotool")) GTEST_SKIP() << "no xdotool";
        EntryObjectTest::SetUp();
        // Gives web views the gateway's CA file, so that the pages it serves can be verified.
        platform::WebView::setAdditionalTrustedCertificatesFile(gateway_->caFile());
        // The payer's window on the desktop, showing the merchant's screen.
        window = std::make_shared<platform::Window>();
        // Asked for before the window is shown, as showing is what puts it on the desktop.
        window->setShowsOnDesktop(true);
        window->setRootViewController(merchant);
        window->makeKeyAndVisible();
        ASSERT_TRUE(window->isOnDesktop());
        ASSERT_TRUE(awaitPainted());
        // Read once, after the first painting, when the window exists and has its place. The click
        // methods rely on it, so a test that clicks must not move the window.
        gdk_window_get_origin(gdkWindow(), &originX_, &originY_);
    }

    void TearDown() override {
        // GTEST_SKIP leaves SetUp before the base was set up, so the base must not be torn down
        // either.
        if (IsSkipped()) return;
        EntryObjectTest::TearDown();
        window.reset();
        expectQuietFor(400ms);  // the closed window's last events land before the next test
    }

    // Can be null, which awaitPainted allows for. gdkWindow and xid use it unchecked and need a
    // window that is on the desktop.
    platform::DesktopWindow* desktop() const { return platform::desktopWindowOf(*window); }
    GdkWindow* gdkWindow() const { return gtk_widget_get_window(GTK_WIDGET(desktop()->toplevel())); }
    std::string xid() const { return std::to_string(xidOf(gdkWindow())); }

    // Until the window shows what the tree says: nothing moves and the last change has been painted.
    bool awaitPainted() {
        // The queue runs while this waits, so animations go on and pending X events are handled.
        return runUntil([&] { return desktop() && desktop()->isUpToDate(); }, 10s);
    }

    // A click of the server's pointer at the point of the window.
    bool click(Point point) {
        // Fractions are cut off: the point (20.7, 30) in a window at (100, 50) is clicked at (120,
        // 80). With --sync the pointer has arrived before the button goes down.
        return xdotool({"mousemove", "--sync", std::to_string(originX_ + static_cast<int>(point.x)),
                        std::to_string(originY_ + static_cast<int>(point.y)), "click", "1"});
    }
    bool clickView(const std::shared_ptr<platform::View>& view) {
        if (!view) return false;
        const auto b = view->bounds();
        // The point is converted only after the wait, since a view that is still sliding would
        // give a place it is about to leave. A null target means the window's coordinates.
        return awaitPainted() && click(view->convertPointToView({b.midX(), b.midY()}, nullptr));
    }
    // Keys go to whatever has the focus, so the field must have it before this is called.
    bool type(const std::string& keys) { return xdotool({"type", "--delay", "30", keys}); }
    bool key(const std::string& name) { return xdotool({"key", name}); }

    // Gives null whenever another screen is on top, so a wait can ask again and again while
    // screens change.
    std::shared_ptr<CardInputViewController> cardForm() const {
        auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(window->topViewController());
        return navigation ? std::dynamic_pointer_cast<CardInputViewController>(navigation->topViewController()) : nullptr;
    }

    // The payer clicks the row named Credit Card once the chooser has slid up.
    ::testing::AssertionResult openCardForm() {
        send(PaymentRequestManager::create(delegate), SandboxGateway::merchant());
        // The rows are there before the chooser has come to rest, and a click at a moving row
        // could miss it; hence the check for running animations.
        if (!runUntil([&] { return chooserShown() && !chooserRows().empty() && platform::View::runningAnimations().empty(); },
                      20s))
            return ::testing::AssertionFailure() << "no chooser";
        const auto rows = chooserRows();
        // Stays -1 when no title contains "Credit". If several do, the last one is taken.
        std::int64_t row = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].find("Credit") != std::string::npos) row = static_cast<std::int64_t>(i);
        if (row < 0) return ::testing::AssertionFailure() << "no Credit Card row";
        if (!clickView(chooserCell(row))) return ::testing::AssertionFailure() << "xdotool failed";
        // The form can exist before its views are in the window. Only when the field reports this
        // window can a click reach it.
        if (!runUntil([&] { return cardForm() && cardForm()->cardNumberTextField() &&
                                   cardForm()->cardNumberTextField()->window() == window; },
                      20s))
            return ::testing::AssertionFailure() << "no card form after the click";
        return ::testing::AssertionSuccess();
    }

    // Clicks the field and types its text key by key; the form may move on to the next field by itself.
    ::testing::AssertionResult fill(const std::shared_ptr<platform::TextField>& field, const std::string& keys,
                                    const std::string& shows) {
        if (!field) return ::testing::AssertionFailure() << "no field";
        // When the form has already moved on to this field, no click is needed.
        if (!field->isFirstResponder() && !clickView(field)) return ::testing::AssertionFailure() << "xdotool failed";
        // Typing before the focus has arrived would send the first keys to another field.
        if (!runUntil([&] { return field->isFirstResponder(); }, 10s))
            return ::testing::AssertionFailure() << "the click did not focus the field";
        if (!type(keys)) return ::testing::AssertionFailure() << "xdotool failed";
        // What the field shows can differ from the keys: a card number typed as digits gains
        // dashes.
        if (!runUntil([&] { return field->text() == shows; }, 10s))
            return ::testing::AssertionFailure() << "the field shows \"" << field->text() << "\", not \"" << shows << "\"";
        return ::testing::AssertionSuccess();
    }

    int originX_ = 0;
    int originY_ = 0;
};

// Puts a dash before the digits at index 4, 8 and so on: 12345678 becomes 1234-5678. A dash needs
// a digit after it, so none ends the text.
std::string grouped(const std::string& digits) {
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && i % 4 == 0) text += '-';
        text += digits[i];
    }
    return text;
}

// Looks at the view itself and then depth first through its subviews; null means there is no web
// view below. The view passed in must not be null.
std::shared_ptr<platform::WebView> findWebView(const std::shared_ptr<platform::View>& view) {
    if (auto web = std::dynamic_pointer_cast<platform::WebView>(view)) return web;
    for (const auto& subview : view->subviews())
        if (auto web = findWebView(subview)) return web;
    return nullptr;
}

TEST_F(DesktopWindowTest, PayerPaysByCardThroughTheIssuersPageWithPointerAndKeys) {
    ASSERT_TRUE(openCardForm());
    auto form = cardForm();
    ASSERT_TRUE(fill(form->cardNumberTextField(), SandboxGateway::Cards::threeDSecure,
                     grouped(SandboxGateway::Cards::threeDSecure)));
    ASSERT_TRUE(fill(form->monthInputTextField(), "12", "12"));
    ASSERT_TRUE(fill(form->yearInputTextField(), "30", "30"));
    ASSERT_TRUE(fill(form->cvcInputTextField(), "123", "123"));

    // What the server shows is what the renderer draws of the same moment.
    ASSERT_TRUE(awaitPainted());
    // The window's id in the name keeps this picture apart from those of other windows.
    const std::string shot = std::filesystem::temp_directory_path() / ("obrix-desktop-" + xid() + ".png");
    ASSERT_TRUE(hasProgram("import")) << "no ImageMagick import";
    // The screenshot is taken by another client of the server. This waits until the server has
    // handled all drawing sent so far, or an older picture could be captured.
    gdk_display_sync(gdk_display_get_default());
    const std::string command = "import -silent -window " + xid() + " png:" + shot;
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto server = platform::Picture::fromPNGFile(shot);
    // The main queue has not run since the capture, so the views are still as they were when the
    // server's picture was taken.
    auto drawn = platform::Picture::ofView(window);
    ASSERT_TRUE(server && drawn);
    // The loop below takes its limits from drawn and reads both pictures, so the sizes must agree
    // first.
    ASSERT_EQ(server->width(), drawn->width());
    ASSERT_EQ(server->height(), drawn->height());
    // Channels may differ by rounding (the server's surface has no alpha); no pixel may differ by more.
    std::size_t differing = 0;
    for (int y = 0; y < drawn->height(); ++y)
        for (int x = 0; x < drawn->width(); ++x) {
            const auto a = server->pixelAt(x, y), b = drawn->pixelAt(x, y);
            // A difference of 2 passes and one of 3 counts. A pixel counts once, however many of
            // its channels differ.
            if (std::abs(a.red - b.red) > 2 || std::abs(a.green - b.green) > 2 || std::abs(a.blue - b.blue) > 2) ++differing;
        }
    const std::string ours = shot + ".drawn.png";
    // Both pictures are kept for a look when they differ. Otherwise the screenshot is deleted and
    // the drawn one is never written.
    if (differing) drawn->writePNGToFile(ours);
    else std::filesystem::remove(shot);
    EXPECT_EQ(differing, 0u) << "pixels that differ by more than 2 in a channel: the server's " << shot
                             << ", the renderer's " << ours;

    ASSERT_TRUE(clickView(form->confirmButton()));
    std::shared_ptr<platform::WebView> page;
    // The assignment inside the condition keeps the page that was found for the steps below.
    ASSERT_TRUE(runUntil([&] { return (page = findWebView(window)) != nullptr; }, 20s));
    // Waits for the document to be complete as well as for the field, as the layout can still
    // shift while the page loads.
    ASSERT_TRUE(pageHolds(page, "document.getElementById('otp') !== null && document.readyState === 'complete'",
                          scaled(30s)));
    // A page can finish loading before its widget is part of this window. The click goes through
    // the X server, so the widget must be in the window, at rest and painted before a position in
    // it means anything.
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_toplevel(page->desktopWidget()) == GTK_WIDGET(desktop()->toplevel()) &&
                                      platform::View::runningAnimations().empty() && desktop()->isUpToDate(); },
                         10s))
        << "the page is not shown in the window";
    auto field = middleOf(page, "otp");
    ASSERT_TRUE(field);
    // The field's middle is a point of the web view, so it is converted to the window's
    // coordinates before the click.
    ASSERT_TRUE(click(page->convertPointToView(*field, nullptr)));
    // The page handles the click in its own time. Keys typed before it reports the focus might not
    // reach the field.
    ASSERT_TRUE(pageHolds(page, "document.activeElement === document.getElementById('otp')", scaled(10s)));
    ASSERT_TRUE(type("123456"));
    ASSERT_TRUE(pageHolds(page, "document.getElementById('otp').value === '123456'", scaled(10s)));
    ASSERT_TRUE(key("Return"));

    ASSERT_TRUE(runUntil([&] { return delegate->calls() > 0; }, 30s));
    expectQuietFor(1s);  // no second outcome
    EXPECT_EQ(delegate->calls(), 1u);
    // The one call that was counted is a result.
    EXPECT_EQ(delegate->results.size(), 1u);
}

// Records every edit the fields propose, and lets each through.
class ProposalLog : public platform::TextFieldDelegate {
public:
    bool textFieldShouldChangeCharactersInRange(const std::shared_ptr<platform::TextField>& field, platform::Range range,
                                                const std::string& replacement) override {
        // Written as tag:location+length=replacement. "1:3+1=" deletes one unit at offset 3 in
        // field 1, and "1:1+2=x" puts x in place of the two units from offset 1.
        proposals.push_back(std::to_string(field->tag()) + ":" + std::to_string(range.location) + "+" +
                            std::to_string(range.length) + "=" + replacement);
        // The field carries out the edit only with this consent, so the texts the steps expect
        // depend on it.
        return true;
    }
    std::vector<std::string> proposals;
};

// Two fields on the merchant's screen, edited through the server's keyboard and pointer: every edit is a
// proposal to the delegate, as the payer-editing calls make it, and no keyboard slides up.
TEST_F(DesktopWindowTest, KeysAndPointerEditThroughTheDelegatesProposals) {
    auto log = std::make_shared<ProposalLog>();
    std::vector<std::shared_ptr<platform::TextField>> fields;
    for (int i = 0; i < 2; ++i) {
        // The fields start at 300 and 360 and are 44 high, which leaves 16 between them, so a
        // click at the middle of one cannot touch the other.
        auto field = std::make_shared<platform::TextField>(platform::Rect(16, 300 + 60.0 * i, 300, 44));
        field->setTag(i + 1);
        field->setDelegate(log);
        merchant->view()->addSubview(field);
        fields.push_back(field);
    }
    int keyboardNotes = 0;
    std::vector<std::shared_ptr<platform::NotificationObserver>> observers;
    for (const auto& name : {platform::KeyboardWillShowNotification, platform::KeyboardWillHideNotification})
        observers.push_back(platform::NotificationCenter::defaultCenter()->addObserverForName(
            name, nullptr, nullptr, [&](const std::shared_ptr<platform::Notification>&) { ++keyboardNotes; }));
    auto first = fields[0], second = fields[1];
    auto await = [&](const std::function<bool()>& condition) { return runUntil(condition, 10s); };

    // Each step starts from what the one before left, so their order matters: the first field goes
    // through abcd, abc, ax, ax42 and 7. act sends the input, and holds is asked repeatedly,
    // because the input takes effect only while the main queue runs.
    struct Step {
        const char* name;
        std::function<bool()> act;
        std::function<bool()> holds;
    } steps[] = {
        {"a click focuses the field", [&] { return clickView(first); }, [&] { return first->isEditing(); }},
        {"typed keys", [&] { return type("abcd"); }, [&] { return first->text() == "abcd"; }},
        {"Backspace", [&] { return key("BackSpace"); }, [&] { return first->text() == "abc"; }},
        {"Shift+Left selects", [&] { return key("shift+Left") && key("shift+Left"); },
         [&] { return first->selectedRange() == platform::Range{1, 2}; }},
        {"a key replaces the selection", [&] { return type("x"); }, [&] { return first->text() == "ax"; }},
        {"Tab moves on", [&] { return key("Tab"); }, [&] { return second->isEditing(); }},
        {"Shift+Tab moves back", [&] { return key("shift+Tab"); }, [&] { return first->isEditing(); }},
        {"Ctrl+V pastes the clipboard",
         [&] {
             // The -1 tells GTK to measure the text itself. The caret is after "ax" at this point,
             // so the paste gives ax42.
             gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "42", -1);
             return key("ctrl+v");
         },
         [&] { return first->text() == "ax42"; }},
        {"dragging selects",
         [&] {
             // The drag runs from 4 inside the left edge to 4 inside the right one. That spans the
             // whole of ax42, hence the range {0, 4}.
             const auto b = first->bounds();
             const Point start = first->convertPointToView({b.x() + 4, b.midY()}, nullptr);
             const Point end = first->convertPointToView({b.maxX() - 4, b.midY()}, nullptr);
             // Press, movement and release go out in one call, so the window gets them as one
             // unbroken drag.
             return awaitPainted() &&
                    xdotool({"mousemove", "--sync", std::to_string(originX_ + static_cast<int>(start.x)),
                             std::to_string(originY_ + static_cast<int>(start.y)), "mousedown", "1", "mousemove",
                             "--sync", std::to_string(originX_ + static_cast<int>(end.x)),
                             std::to_string(originY_ + static_cast<int>(end.y)), "mouseup", "1"});
         },
         [&] { return first->selectedRange() == platform::Range{0, 4}; }},
        {"Return asks the delegate", [&] { return key("Return"); }, [&] { return first->isEditing(); }},
        {"the right button's Paste",
         [&] {
             // The text is still selected from the drag, so pasting replaces all four units and
             // leaves just 7.
             gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "7", -1);
             const auto b = first->bounds();
             const Point at = first->convertPointToView({b.midX(), b.midY()}, nullptr);
             // Button 3 opens the menu. A GTK grab shows that the menu is up and takes the keys;
             // sent earlier, Down and Return would go to the field.
             return xdotool({"mousemove", "--sync", std::to_string(originX_ + static_cast<int>(at.x)),
                             std::to_string(originY_ + static_cast<int>(at.y)), "click", "3"}) &&
                    runUntil([] { return gtk_grab_get_current() != nullptr; }, 10s) && key("Down") &&
                    key("Return");
         },
         [&] { return first->text() == "7"; }},
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.act());
        ASSERT_TRUE(await(step.holds)) << "text \"" << first->text() << "\"";
    }
    // Four insertions, then Backspace at offset 3, x over the two selected units, 42 at the caret
    // and 7 over the whole text. Moving the focus, selecting and pressing Return propose nothing,
    // and the second field is never edited.
    EXPECT_EQ(log->proposals, (std::vector<std::string>{"1:0+0=a", "1:1+0=b", "1:2+0=c", "1:3+0=d", "1:3+1=",
                                                        "1:1+2=x", "1:2+0=42", "1:0+4=7"}));
    EXPECT_EQ(keyboardNotes, 0) << "a desktop has a physical keyboard";
    // The blocks count in a local variable while the default center lives on, so the registrations
    // are taken out before the variable goes.
    for (const auto& observer : observers) platform::NotificationCenter::defaultCenter()->removeObserver(observer);
}

// The desktop resizes the window: the window takes the size as transitionToSize gives it, and draws at it.
TEST_F(DesktopWindowTest, ResizingTheWindowIsATransitionToItsSize) {
    // xdotool returns once the server has resized the window. The window object learns of it only
    // when the main queue runs, hence the wait below.
    ASSERT_TRUE(xdotool({"windowsize", "--sync", xid(), "420", "600"}));
    ASSERT_TRUE(runUntil([&] { return window->bounds().size == platform::Size{420, 600}; }, 10s))
        << "the window is " << window->bounds().width() << " x " << window->bounds().height();
    // The root view fills the window, so it follows the new size from the origin on.
    EXPECT_EQ(merchant->view()->frame(), platform::Rect(0, 0, 420, 600));
    ASSERT_TRUE(awaitPainted());
    auto drawn = platform::Picture::ofView(window);
    ASSERT_TRUE(drawn);
    // The picture has one pixel for each unit of the window's size.
    EXPECT_EQ(drawn->width(), 420);
    EXPECT_EQ(drawn->height(), 600);
}

// A GTK shop's own window hosts the payment's: modal and transient for it, and key.
TEST_F(DesktopWindowTest, AHostWindowHoldsThePaymentsWindowModally) {
    GtkWidget* host = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(host);
    auto payment = std::make_shared<platform::Window>();
    payment->setRootViewController(std::make_shared<MerchantScreen>());
    // Without a host the call reports failure and leaves the window off the desktop. The same
    // window can still be shown for a real host afterwards.
    EXPECT_FALSE(payment->showModalForHostWindow(nullptr));
    EXPECT_FALSE(payment->isOnDesktop());
    ASSERT_TRUE(payment->showModalForHostWindow(GTK_WINDOW(host)));
    EXPECT_TRUE(payment->isOnDesktop());
    EXPECT_TRUE(payment->isKeyWindow());
    GtkWindow* shown = platform::desktopWindowOf(*payment)->toplevel();
    EXPECT_EQ(gtk_window_get_transient_for(shown), GTK_WINDOW(host));
    EXPECT_TRUE(gtk_window_get_modal(shown));
    EXPECT_TRUE(runUntil([&] { return platform::desktopWindowOf(*payment)->isUpToDate(); }, 10s));
    // The payment's window goes before the host it is transient for, so its parent exists for as
    // long as it does.
    payment.reset();
    gtk_widget_destroy(host);
}

// The payer closes the window the way the desktop does (its close request to the window), on each screen.
TEST_F(DesktopWindowTest, ClosingTheWindowMidPaymentEndsItOnce) {
    struct Row {
        const char* name;
        bool onCardForm;
    };
    for (const Row row : {Row{"the chooser", false}, Row{"the card form", true}}) {
        SCOPED_TRACE(row.name);
        // A new recorder for each round, so that its calls start from zero and the first round's
        // outcome is not counted again.
        delegate = std::make_shared<RecordingDelegate>();
        // In the second round this brings back the window that the first round's close took off
        // the desktop.
        window->makeKeyAndVisible();
        ASSERT_TRUE(window->isOnDesktop());
        if (row.onCardForm) {
            ASSERT_TRUE(openCardForm());
        } else {
            send(PaymentRequestManager::create(delegate), SandboxGateway::merchant());
            ASSERT_TRUE(runUntil([&] { return chooserShown() && !chooserRows().empty(); }, 20s));
        }
        ASSERT_TRUE(awaitPainted());
        // The id is looked up in each round, as a window shown again may have another.
        ASSERT_TRUE(requestClose(xidOf(gdkWindow())));
        // Sending the request only queues it for the window, so the payment ends while the main
        // queue runs here.
        ASSERT_TRUE(runUntil([&] { return delegate->calls() > 0; }, 20s));
        expectQuietFor(1s);  // no second outcome
        EXPECT_EQ(delegate->calls(), 1u);
        EXPECT_FALSE(window->isOnDesktop());
    }
}

}  // namespace
}  // namespace obrix::test

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace obrix::test {
namespace {

// Valid only for a window of GDK's X11 backend.
unsigned long xidOf(GdkWindow* window) { return gdk_x11_window_get_xid(window); }

bool requestClose(unsigned long xid) {
    // Opens a connection of its own, as a window manager would have, so the request reaches GTK
    // from another client. A null name means the display of the environment.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xid;
    // False has the server create the atom if it does not exist yet.
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // With format 32 the data is read as longs: the first names the protocol and the second holds
    // the time.
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. A nonzero
    // result means only that it could be sent, not that the window has acted on it, so the caller
    // waits for the outcome.
    const bool sent = XSendEvent(display, xid, False, NoEventMask, &close) != 0;
    // Closing also delivers what is still in this connection's buffer, so the event leaves here at
    // the latest.
    XCloseDisplay(display);
    return sent;
}

}  // namespace
}  // namespace obrix::test
