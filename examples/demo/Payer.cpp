/*
 * Plays the payer in the demo by working the screens themselves: it finds rows, buttons and fields
 * in the live view tree, taps and types into them, and drives the web pages with scripts. Waiting
 * is done by running the main queue until a condition holds or a bound passes, and many of those
 * conditions also ask ended_, so a payment that is over cuts the wait short. waitForChooser has to
 * succeed first, because each way of paying starts by tapping a row of the chooser. A true result
 * says the payer got through the steps, not that the payment succeeded.
 */
#include "Payer.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include <obrix/Platform/UI/ViewTreeDump.h>

#include "Controllers/CardInputViewController.h"
#include "Controllers/DebitViewController.h"
#include "Controllers/OTPViewController.h"
#include "Controllers/PaymentModalViewController.h"
#include "CustomView/PaymentViewCell.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextField.h"
#include "Platform/Web/WebView.h"

namespace demo {

using namespace obrix::platform;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

bool runUntil(const std::function<bool()>& predicate, seconds bound = seconds(30)) {
    return MainQueue::runUntil(predicate, bound);
}

// A gateway request's bound, with room for the screens around it.
seconds gatewayBound() {
    // The cast drops any fraction before the margin is added, so a setting of 30 gives a bound of
    // 40 seconds.
    return seconds(static_cast<long long>(obrix::Settings::shared().requestTimeoutSeconds) + 10);
}

// The screen's text with what the payer typed into fields left out: only its length shows.
std::string maskedScreen(const std::shared_ptr<Window>& window) {
    std::istringstream lines(viewTreeDescription(window));
    std::string out, line;
    while (std::getline(lines, line)) {
        // A failed search passes npos on to the next position, so a line without a field or
        // without a text falls through unchanged. Searching from the field's own position skips an
        // earlier text on the line. The 7 is the length of the marker up to and including its
        // opening quote: for a field holding 4000, end lies 11 past start, and 11 - 7 reports 4
        // characters.
        const auto field = line.find("TextField ");
        const auto start = field == std::string::npos ? field : line.find(" text=\"", field);
        const auto end = start == std::string::npos ? start : line.find('"', start + 7);
        if (end != std::string::npos)
            line = line.substr(0, start) + " text=(" + std::to_string(end - start - 7) + " characters, not shown)" +
                   line.substr(end + 1);
        out += line + "\n";
    }
    return out;
}

// Every web view on screen takes a snapshot, which it then draws in the picture of the screen.
void takeWebSnapshots(const std::shared_ptr<View>& view) {
    // A web view without an engine view is passed over, as is any other kind of view, but their
    // subviews are still walked. Each snapshot is waited for before the next is asked for, so the
    // caller can draw the window as soon as this returns.
    if (auto web = std::dynamic_pointer_cast<WebView>(view); web && web->hasEngineView()) {
        bool taken = false;
        web->takeSnapshot([&taken](std::optional<std::vector<std::uint8_t>>) { taken = true; });
        runUntil([&] { return taken; }, seconds(5));
    }
    for (const auto& subview : view->subviews()) takeWebSnapshots(subview);
}

// The chooser's row showing that name, once the chooser is up.
std::shared_ptr<TableViewCell> chooserRow(const std::string& name) {
    // The chooser and its list may not exist yet, which gives null just as an unknown name does.
    // Only section 0 is searched, and the name must equal the label's text exactly.
    auto chooser = obrix::paymentViewController;
    auto list = chooser ? chooser->containerViewController() : nullptr;
    if (!list) return nullptr;
    auto table = list->tableView();
    for (std::int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
        auto cell = std::dynamic_pointer_cast<obrix::PaymentViewCell>(
            table->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0)));
        if (cell && cell->nameLabel() && cell->nameLabel()->text() == name) return cell;
    }
    return nullptr;
}

// Looks at the direct subviews of the chooser's view only and knows the button by its title, so a
// change to that title or its nesting has to be followed here.
std::shared_ptr<Button> cancelButton() {
    if (!obrix::paymentViewController) return nullptr;
    for (const auto& view : obrix::paymentViewController->view()->subviews())
        if (auto button = std::dynamic_pointer_cast<Button>(view); button && button->currentTitle() == "Cancel")
            return button;
    return nullptr;
}

// The screen the framework presents over the shop, as the view controller on top of its navigation.
template <typename Screen>
std::shared_ptr<Screen> presented(const std::shared_ptr<Window>& window) {
    // Null while the navigation is still animating in or when another kind of screen is on top,
    // which lets callers poll this until the screen they want has fully appeared.
    auto navigation = std::dynamic_pointer_cast<NavigationController>(window->rootViewController()->presentedViewController());
    return navigation && navigation->appearanceState() == AppearanceState::Appeared
               ? std::dynamic_pointer_cast<Screen>(navigation->topViewController())
               : nullptr;
}

// The value of a script in the web view's page; nothing when it gives none in time.
std::optional<nlohmann::ordered_json> pageValue(const std::shared_ptr<WebView>& webView, const std::string& script) {
    std::optional<nlohmann::ordered_json> result;
    bool answered = false;
    webView->evaluateJavaScript(script, [&](std::optional<nlohmann::ordered_json> value, std::shared_ptr<Error>) {
        result = std::move(value);
        answered = true;
    });
    runUntil([&] { return answered; }, seconds(5));
    return result;
}

// The payer on the bank's pages of a direct debit: each step acts in the page itself, once the page is there.
class BankPages {
public:
    explicit BankPages(std::shared_ptr<WebView> webView) : webView_(std::move(webView)) {}

    // Runs the script in the page until it gives true (bounded).
    bool until(const std::string& script, seconds bound = seconds(30)) const {
        // The deadline is checked between runs only, and one run may itself wait 5 seconds for its
        // value, so a 30-second bound can stretch to nearly 35. A run that gives no value counts
        // as not yet, which carries the loop over a page change.
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            if (pageValue(webView_, script) == true) return true;
            MainQueue::runFor(milliseconds(100));
        }
        return false;
    }
    bool onPage(const std::string& path) const {
        // The path alone can match while the document is still loading, so the ready state is
        // asked for too.
        return until("location.pathname === '" + path + "' && document.readyState === 'complete'");
    }
    // In the document (or the bank's frame), once the element is there, the script acts on it as e.
    bool act(const std::string& id, const std::string& action, bool inFrame = false) const {
        // The action is followed by return true, which ends the polling, so a click is not
        // repeated once its result has come back. Until the document is complete and holds the
        // element, the script returns false without touching anything.
        const std::string document = inFrame ? "document.getElementById('bankFrame').contentDocument" : "document";
        return until("(function () { var d = " + document + "; var e = d && d.readyState === 'complete' && "
                     "d.getElementById('" + id + "'); if (!e) return false; " + action + "; return true; })()");
    }

private:
    std::shared_ptr<WebView> webView_;
};

}  // namespace

// ended is called again and again from inside the wait conditions, so it should be cheap and free
// of side effects.
Payer::Payer(std::shared_ptr<Window> window, bool printScreens, std::string snapshotDir, std::function<bool()> ended)
    : window_(std::move(window)), printScreens_(printScreens), snapshotDir_(std::move(snapshotDir)),
      ended_(std::move(ended)) {}

// A screen is reported once over the payer's whole life, not just when it repeats the last one.
// The comparison uses the masked text, so two screens that differ only in typed characters of
// equal number count as the same.
void Payer::look(const std::string& name) {
    const std::string screen = maskedScreen(window_);
    if (!shown_.insert(screen).second) return;
    if (printScreens_) std::printf("--- screen: %s\n%s", name.c_str(), screen.c_str());
    if (snapshotDir_.empty()) return;
    takeWebSnapshots(window_);
    char file[32];
    // The counter rises only for screens not seen before, so the files run 01, 02, 03 without
    // gaps.
    std::snprintf(file, sizeof file, "/%02d.png", ++pictures_);
    const std::string path = snapshotDir_ + file;
    std::printf("picture: %s%s\n", path.c_str(), window_->writePNGToFile(path) ? "" : " (not written)");
}

bool Payer::waitForChooser() {
    auto shop = window_->rootViewController();
    // The overlay is noticed as one more subview than the shop had on entry, so this must be
    // called before the overlay goes up. Missing it is not a failure: the wait for the chooser
    // follows either way.
    const auto base = shop->view()->subviews().size();
    if (runUntil([&] { return shop->view()->subviews().size() > base || ended_(); }) && !ended_())
        look("the loading overlay over the shop");
    // The wait ends for either reason, so ended_ is asked once more to tell an early end from a
    // chooser that is up. Having a superview is what shows that the chooser's view has been put on
    // screen.
    if (!runUntil([&] {
            return ended_() || (obrix::paymentViewController && obrix::paymentViewController->view()->superview());
        }) || ended_())
        return false;
    MainQueue::runFor(milliseconds(350));  // the slide-up
    look("the payment chooser");
    return true;
}

bool Payer::closeChooser() {
    auto cancel = cancelButton();
    if (!cancel) {
        std::printf("payer: finds no Cancel on the chooser\n");
        return false;
    }
    std::printf("payer: looked at the services and closed the chooser (tapped Cancel)\n");
    window_->tapView(cancel);
    return true;
}

bool Payer::tapService(const std::string& name) {
    auto row = chooserRow(name);
    if (!row) {
        std::printf("payer: finds no %s on the chooser\n", name.c_str());
        return false;
    }
    window_->tapView(row);
    return true;
}

bool Payer::payByCard(const Card& card) {
    if (!tapService("Credit Card")) return false;
    std::shared_ptr<obrix::CardInputViewController> form;
    // The condition stores the screen it finds in form, which is used again below for the Pay
    // button.
    if (!runUntil([&] { return (form = presented<obrix::CardInputViewController>(window_)) || ended_(); }) || ended_())
        return false;
    MainQueue::runFor(milliseconds(400));
    look("the card form");
    // The form moves the focus from field to field as each one is complete.
    for (char key : card.number + card.expiry + card.securityCode) {
        // The focused field is read afresh for every key, because completing one field moves the
        // focus and the next digit belongs to the new one. Typing stops when no text field has the
        // focus.
        auto field = std::dynamic_pointer_cast<TextField>(window_->firstResponder());
        if (!field) break;
        field->typeText(std::string(1, key));
    }
    look("the card form filled in");
    std::printf("payer: chose Credit Card, typed the card number, its expiry and security code, and tapped Pay\n");
    window_->tapView(form->confirmButton());
    // Taken straight after the tap with no wait between, to catch the form while the submission is
    // still running.
    look("the card submission under way");
    return true;
}

bool Payer::confirmWithPassword(const std::string& password) {
    std::shared_ptr<obrix::OTPViewController> page;
    const std::string field = "document.getElementById('otp')";
    if (!runUntil([&] {
            // The controller can be up well before the issuer's page has loaded in it, so the
            // password element itself is looked for. The longer bound leaves time for the
            // gateway's answer to the card submission.
            page = presented<obrix::OTPViewController>(window_);
            return ended_() || (page && page->webView() && pageValue(page->webView(), field + " !== null") == true);
        }, gatewayBound()) || ended_() || !page) {
        std::printf("payer: the issuer's page did not show\n");
        return false;
    }
    // Gives the middle of the field for the tap: a left edge of 20 and a width of 200 make x 120.
    auto box = pageValue(page->webView(), "(function () { var r = " + field +
                                              ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    if (!box || !box->is_array() || box->size() != 2) return false;
    page->webView()->tapAtPoint(Point{(*box)[0].get<double>(), (*box)[1].get<double>()});
    page->webView()->typeText(password);
    // Only the length is compared, which keeps the password out of the script. If the count is not
    // reached in 5 seconds the payer carries on regardless.
    const std::string typed = field + ".value.length === " + std::to_string(password.size());
    runUntil([&] { return pageValue(page->webView(), typed) == true; }, seconds(5));
    look("the issuer's 3-D Secure page with the password typed");
    std::printf("payer: tapped the password field on the issuer's page, typed the one-time password and pressed Return\n");
    // Return comes after the screen has been recorded, since it submits the page and the typed
    // password would no longer be there to show.
    page->webView()->typeText("\n");
    return true;
}

// The payer chooses the service, then the bank's test account, which the bank approves in its frame,
// authorises in the window the bank opens (kept in the page) and pays as a guest.
bool Payer::payByDirectDebit(const std::string& account) {
    if (!tapService("Direct Debit")) return false;
    std::shared_ptr<obrix::DebitViewController> page;
    runUntil([&] { return (page = presented<obrix::DebitViewController>(window_)) || ended_(); });
    if (!page || !page->webView()) return false;
    BankPages bank(page->webView());
    // Only the web view is held from here on, so this function does not keep the screen's
    // controller alive while the bank's steps run.
    page.reset();
    struct Step {
        const char* screen;
        const char* did;
        std::function<bool()> act;
    } steps[] = {
        {"the bank's start page with its frame", "chose Direct Debit",
         [&] { return bank.onPage("/GW2/debit/init"); }},
        {"the bank's sign-in page, reached from the frame's transfer form",
         "chose the bank's test account in the bank's frame and tapped Continue",
         [&] {
             // The last check waits for the page the click leads to, so the screen recorded after
             // this step is the sign-in page and not the frame being left.
             return bank.act("account", "e.value = '" + account + "'", true) && bank.act("continue", "e.click()", true) &&
                    bank.onPage("/sandbox/debit/login");
         }},
        {"the bank's guest page, opened by the bank as a new window", "tapped Authorise",
         [&] { return bank.act("authorize", "e.click()") && bank.onPage("/sandbox/debit/authorize"); }},
    };
    // The steps depend on each other's pages, so the first failure stops the run. These waits do
    // not ask ended_; each runs to its own bound, and a step made of three waits can take three
    // times as long.
    for (const auto& step : steps) {
        if (!step.act()) {
            std::printf("payer: the bank's page did not come\n");
            return false;
        }
        std::printf("payer: %s\n", step.did);
        look(step.screen);
    }
    std::printf("payer: tapped Pay as a guest on the bank's page\n");
    bank.act("pay", "e.click()");
    return true;
}

// Nothing is waited for after the tap, so the caller has to follow the payment's end itself.
bool Payer::payWithWallet(const std::string& walletName) {
    if (!tapService(walletName)) return false;
    std::printf("payer: chose %s; the payment goes on in the wallet app\n", walletName.c_str());
    return true;
}

}  // namespace demo
