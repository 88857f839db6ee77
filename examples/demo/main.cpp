// A headless merchant application: a shop screen in a window, and payments through the entry object
// against the gateway, with the screen printed at each step (the loading overlay, the payment chooser and
// its rows, the payer's choice, the card form as the payer types into it, the issuer's 3-D Secure page as
// the payer types the password into it, the outcome at the merchant's delegate). The wallet payment goes out to the wallet app and comes back through the shop's own URL scheme: the
// shop runs as a desktop application, and a later start with the wallet's return URL hands it to the shop
// that runs. With --snapshots DIR each printed screen is also written there as a PNG.
//
// The merchant's key identifier and secret are settings (OBRIX_DEMO_KEY_ID, OBRIX_DEMO_MERCHANT_SECRET);
// their defaults are the sandbox gateway's published test merchant. A real merchant signs its request on
// its own server, never in the app.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <obrix/Model/Messages/Response/DebitCreditResponse.h>
#include <obrix/Model/Messages/Response/NonDebitCreditResponse.h>
#include <obrix/Model/Service/PaymentRequestManager.h>
#include <obrix/Obrix.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Application.h>
#include <obrix/Platform/UI/ApplicationDelegate.h>
#include <obrix/Platform/UI/ViewTreeDump.h>
#include <obrix/Platform/UI/Window.h>

#include "Controllers/CardInputViewController.h"
#include "Controllers/DebitViewController.h"
#include "Controllers/OTPViewController.h"
#include "Controllers/PaymentModalViewController.h"
#include "CustomView/PaymentViewCell.h"
#include "Model/Service/PaymentManager.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TextField.h"
#include "Platform/Web/WebView.h"
#include "Util/Util.h"

namespace {

std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The merchant's signature of its transaction request: lowercase hexadecimal HMAC-SHA256.
std::string sign(const std::string& text, const std::string& secret) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string failureText(const std::shared_ptr<obrix::QUARNError>& error) {
    if (!error) return "failed without an error";
    return "failed, response code " + error->responseCode().value_or("-") + ", action code " +
           error->actionCode().value_or("-");
}

// The merchant app's screen: a shop page with a few views of its own.
class ShopScreen : public obrix::platform::ViewController {
public:
    void viewDidLoad() override {
        using namespace obrix::platform;
        auto title = std::make_shared<Label>(Rect(16, 40, 343, 30));
        title->setText("Demo Shop: basket 12.50");
        auto pay = std::make_shared<Button>(Rect(16, 560, 343, 44));
        pay->setTitle("Pay", ControlStateNormal);
        view()->addSubview(title);
        view()->addSubview(std::make_shared<ImageView>(Rect(16, 90, 343, 200)));
        view()->addSubview(pay);
    }
};

// Prints what the merchant's delegate hears.
class ShopDelegate : public obrix::PaymentRequestDelegate {
public:
    void onResult(std::shared_ptr<obrix::PaymentResponse> response) override {
        ++outcomes;
        if (auto card = std::dynamic_pointer_cast<obrix::DebitCreditResponse>(response)) {
            std::printf("outcome: result, transaction response of %zu bytes, %s\n", card->txnRes().value_or("").size(),
                        card->hmac() && card->keyId() ? "signed by the gateway" : "without signature");
        } else if (auto wallet = std::dynamic_pointer_cast<obrix::NonDebitCreditResponse>(response)) {
            std::printf("outcome: result, wallet payment status %s\n", wallet->txn_Status().value_or("-").c_str());
        } else {
            std::printf("outcome: result\n");
        }
    }
    void onFailure(std::shared_ptr<obrix::QUARNError> error) override {
        ++outcomes;
        std::printf("outcome: %s\n", failureText(error).c_str());
    }
    int outcomes = 0;
};

// Where --snapshots writes each printed screen as a PNG, numbered in order; empty for none.
std::string snapshotDir;
int snapshotCount = 0;

// Every web view on screen takes a snapshot, which it then draws in the picture of the screen.
void takeWebSnapshots(const std::shared_ptr<obrix::platform::View>& view) {
    if (auto web = std::dynamic_pointer_cast<obrix::platform::WebView>(view); web && web->hasEngineView()) {
        bool taken = false;
        web->takeSnapshot([&taken](std::optional<std::vector<std::uint8_t>>) { taken = true; });
        obrix::platform::MainQueue::runUntil([&] { return taken; }, std::chrono::seconds(5));
    }
    for (const auto& subview : view->subviews()) takeWebSnapshots(subview);
}

void dump(const char* step, const std::shared_ptr<obrix::platform::Window>& window) {
    std::printf("--- screen: %s\n%s", step, obrix::platform::viewTreeDescription(window).c_str());
    if (snapshotDir.empty()) return;
    takeWebSnapshots(window);
    char name[32];
    std::snprintf(name, sizeof name, "/%02d.png", ++snapshotCount);
    const std::string path = snapshotDir + name;
    std::printf("picture: %s%s\n", path.c_str(), window->writePNGToFile(path) ? "" : " (not written)");
}

bool runUntil(const std::function<bool()>& predicate, std::chrono::seconds bound = std::chrono::seconds(30)) {
    return obrix::platform::MainQueue::runUntil(predicate, bound);
}

std::shared_ptr<obrix::PaymentRequest> signedRequest(const std::string& reference, const std::string& secret) {
    const std::string txnReq =
        nlohmann::ordered_json{{"ss", "1"}, {"msg", {{"merchantTxnRef", reference}, {"amount", "12.50"}}}}.dump();
    return std::make_shared<obrix::PaymentRequest>(sign(txnReq, secret), txnReq);
}

// The chooser's row showing that name, once the chooser is up.
std::shared_ptr<obrix::platform::TableViewCell> chooserRow(const std::string& name) {
    auto chooser = obrix::paymentViewController;
    auto list = chooser ? chooser->containerViewController() : nullptr;
    if (!list) return nullptr;
    auto table = list->tableView();
    for (std::int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
        auto cell = std::dynamic_pointer_cast<obrix::PaymentViewCell>(
            table->cellForRowAtIndexPath(obrix::platform::IndexPath::indexPathForRow(row, 0)));
        if (cell && cell->nameLabel() && cell->nameLabel()->text() == name) return cell;
    }
    return nullptr;
}

std::shared_ptr<obrix::platform::Button> cancelButton() {
    for (const auto& view : obrix::paymentViewController->view()->subviews())
        if (auto button = std::dynamic_pointer_cast<obrix::platform::Button>(view); button && button->currentTitle() == "Cancel")
            return button;
    return nullptr;
}

// The value of a script in the web view's page; nothing when it gives none in time.
std::optional<nlohmann::ordered_json> pageValue(const std::shared_ptr<obrix::platform::WebView>& webView,
                                                const std::string& script) {
    std::optional<nlohmann::ordered_json> result;
    bool answered = false;
    webView->evaluateJavaScript(script, [&](std::optional<nlohmann::ordered_json> value,
                                            std::shared_ptr<obrix::platform::Error>) {
        result = std::move(value);
        answered = true;
    });
    obrix::platform::MainQueue::runUntil([&] { return answered; }, std::chrono::seconds(5));
    return result;
}

// The payer taps the chooser's card row; the form once it is on screen, or nothing.
std::shared_ptr<obrix::CardInputViewController> openCardForm(const std::shared_ptr<ShopScreen>& shop,
                                                             const std::shared_ptr<obrix::platform::Window>& window,
                                                             ShopDelegate& delegate) {
    using namespace obrix::platform;
    auto row = chooserRow("Credit Card");
    if (!row) {
        std::printf("the chooser offers no card service\n");
        return nullptr;
    }
    std::printf("payer taps: Credit Card\n");
    window->tapView(row);
    std::shared_ptr<obrix::CardInputViewController> form;
    if (!runUntil([&] {
            auto nav = std::dynamic_pointer_cast<NavigationController>(shop->presentedViewController());
            form = nav ? std::dynamic_pointer_cast<obrix::CardInputViewController>(nav->topViewController()) : nullptr;
            return (form && form->appearanceState() == AppearanceState::Appeared) || delegate.outcomes > 0;
        }) || delegate.outcomes > 0)
        return nullptr;
    MainQueue::runFor(std::chrono::milliseconds(400));
    dump("card form", window);
    return form;
}

// The payer types the card's keys, then expiry 12/30 and a security code; the form moves the focus from
// field to field.
void typeCard(const std::shared_ptr<obrix::platform::Window>& window, const std::string& number) {
    std::printf("payer types: a test card, expiry 12/30 and a security code\n");
    for (char key : number + "1230" + "123") {
        auto field = std::dynamic_pointer_cast<obrix::platform::TextField>(window->firstResponder());
        if (!field) break;
        field->typeText(std::string(1, key));
    }
    dump("card form filled in", window);
}

// Opens the payment through the entry object and waits for the chooser, printing the overlay and the chooser.
bool openToChooser(obrix::PaymentRequestManager& entry, ShopDelegate& delegate, const std::string& keyId,
                   const std::shared_ptr<obrix::PaymentRequest>& request, const std::shared_ptr<ShopScreen>& shop,
                   const std::shared_ptr<obrix::platform::Window>& window) {
    const auto base = shop->view()->subviews().size();
    entry.sendPaymentRequest(keyId, request, shop);
    if (runUntil([&] { return shop->view()->subviews().size() > base || delegate.outcomes > 0; }) &&
        delegate.outcomes == 0)
        dump("loading overlay over the shop", window);
    if (!runUntil([&] {
            return delegate.outcomes > 0 ||
                   (obrix::paymentViewController && obrix::paymentViewController->view()->superview());
        }) || delegate.outcomes > 0)
        return false;
    obrix::platform::MainQueue::runFor(std::chrono::milliseconds(350));  // the slide-up
    dump("payment chooser", window);
    return true;
}

// The payer on the bank's pages of a direct debit: each step acts in the page itself, once the page is there.
class BankPayer {
public:
    explicit BankPayer(std::shared_ptr<obrix::platform::WebView> webView) : webView_(std::move(webView)) {}

    // Runs the script in the page until it gives true (bounded).
    bool until(const std::string& script, std::chrono::seconds bound = std::chrono::seconds(30)) const {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            bool answered = false, holds = false;
            webView_->evaluateJavaScript(script, [&](std::optional<nlohmann::ordered_json> value,
                                                     std::shared_ptr<obrix::platform::Error>) {
                holds = value && *value == true;
                answered = true;
            });
            runUntil([&] { return answered; }, std::chrono::seconds(5));
            if (holds) return true;
            obrix::platform::MainQueue::runFor(std::chrono::milliseconds(100));
        }
        return false;
    }
    bool onPage(const std::string& path) const {
        return until("location.pathname === '" + path + "' && document.readyState === 'complete'");
    }
    // In the document (or the bank's frame), once the element is there, the script acts on it as e.
    bool act(const std::string& id, const std::string& action, bool inFrame = false) const {
        const std::string document = inFrame ? "document.getElementById('bankFrame').contentDocument" : "document";
        return until("(function () { var d = " + document + "; var e = d && d.readyState === 'complete' && "
                     "d.getElementById('" + id + "'); if (!e) return false; " + action + "; return true; })()");
    }

private:
    std::shared_ptr<obrix::platform::WebView> webView_;
};

// A payment by direct debit: the payer chooses the service, then the bank's test account that the bank
// approves in its frame, authorises in the window the bank opens (kept in the page) and pays as a guest.
bool payByDirectDebit(obrix::PaymentRequestManager& entry, ShopDelegate& delegate, const std::string& keyId,
                      const std::string& secret, const std::shared_ptr<ShopScreen>& shop,
                      const std::shared_ptr<obrix::platform::Window>& window, std::chrono::seconds bound) {
    using namespace obrix;
    using namespace obrix::platform;
    std::printf("=== payment DEMO-ORDER-DD: the payer pays by direct debit in the bank's pages\n");
    delegate.outcomes = 0;
    if (!openToChooser(entry, delegate, keyId, signedRequest("DEMO-ORDER-DD", secret), shop, window)) {
        runUntil([&] { return delegate.outcomes > 0; });
        return false;
    }
    auto row = chooserRow("Direct Debit");
    if (!row) {
        std::printf("the chooser offers no direct debit\n");
        return false;
    }
    std::printf("payer taps: Direct Debit\n");
    window->tapView(row);
    std::shared_ptr<DebitViewController> page;
    runUntil([&] {
        auto navigation = std::dynamic_pointer_cast<NavigationController>(shop->presentedViewController());
        page = navigation && navigation->appearanceState() == AppearanceState::Appeared
                   ? std::dynamic_pointer_cast<DebitViewController>(navigation->topViewController())
                   : nullptr;
        return page != nullptr || delegate.outcomes > 0;
    });
    if (!page || !page->webView()) return false;
    BankPayer payer(page->webView());
    struct Step {
        const char* screen;
        std::function<bool()> act;
    } steps[] = {
        {"the bank's start page with its frame", [&] { return payer.onPage("/GW2/debit/init"); }},
        {"the bank's sign-in page, reached from the frame's transfer form",
         [&] {
             std::printf("payer chooses account SBX-ACC-0001 in the bank's frame and taps Continue\n");
             return payer.act("account", "e.value = 'SBX-ACC-0001'", true) &&
                    payer.act("continue", "e.click()", true) && payer.onPage("/sandbox/debit/login");
         }},
        {"the bank's guest page, opened by the bank as a new window",
         [&] {
             std::printf("payer taps: Authorise\n");
             return payer.act("authorize", "e.click()") && payer.onPage("/sandbox/debit/authorize");
         }},
    };
    for (const auto& step : steps) {
        if (!step.act()) {
            std::printf("direct debit: the bank's page did not come\n");
            return false;
        }
        dump(step.screen, window);
    }
    std::printf("payer taps: Pay\n");
    page.reset();
    payer.act("pay", "e.click()");
    runUntil([&] { return delegate.outcomes > 0; }, bound);
    dump("after the direct debit", window);
    return delegate.outcomes == 1 && shop->view()->subviews().size() == static_cast<std::size_t>(originalSize);
}

int runPayment() {
    using namespace obrix;
    using namespace obrix::platform;
    const std::string keyId = setting("OBRIX_DEMO_KEY_ID", "sandbox-merchant");
    const std::string secret = setting("OBRIX_DEMO_MERCHANT_SECRET", "sandbox-merchant-secret");
    const auto bound = std::chrono::seconds(static_cast<long long>(Settings::shared().requestTimeoutSeconds) + 10);

    auto window = std::make_shared<Window>();
    auto shop = std::make_shared<ShopScreen>();
    window->setRootViewController(shop);
    window->makeKeyAndVisible();
    dump("the shop", window);

    auto delegate = std::make_shared<ShopDelegate>();
    auto entry = PaymentRequestManager::create(delegate);

    // First payment: the payer looks at the services and closes the chooser.
    std::printf("=== payment DEMO-ORDER-1: the payer closes the chooser\n");
    if (!openToChooser(*entry, *delegate, keyId, signedRequest("DEMO-ORDER-1", secret), shop, window)) {
        runUntil([&] { return delegate->outcomes > 0; });
        return 1;
    }
    window->tapView(cancelButton());
    runUntil([&] { return delegate->outcomes > 0; });
    dump("after the payer closed the chooser", window);

    // Second payment: the payer chooses the card service; the demo then submits the sandbox's approved
    // test card through the payment service and hands the gateway's answer back as the card form does.
    std::printf("=== payment DEMO-ORDER-2: the payer pays by card\n");
    delegate->outcomes = 0;
    if (!openToChooser(*entry, *delegate, keyId, signedRequest("DEMO-ORDER-2", secret), shop, window)) {
        runUntil([&] { return delegate->outcomes > 0; });
        return 1;
    }
    auto form = openCardForm(shop, window, *delegate);
    if (!form) return 1;
    typeCard(window, setting("OBRIX_DEMO_CARD", "4111111111111111"));
    std::printf("payer taps: Pay\n");
    window->tapView(form->confirmButton());
    dump("card submission under way", window);
    runUntil([&] { return delegate->outcomes > 0; }, bound);
    MainQueue::runFor(std::chrono::milliseconds(400));
    dump("after the payment", window);
    if (delegate->outcomes != 1 || shop->view()->subviews().size() != static_cast<std::size_t>(originalSize)) return 1;

    // Then a card the issuer asks to confirm: its 3-D Secure page shows on the card form's navigation
    // controller, and the payer types the password into it.
    std::printf("=== payment DEMO-ORDER-3DS: the payer pays by card with 3-D Secure\n");
    delegate->outcomes = 0;
    if (!openToChooser(*entry, *delegate, keyId, signedRequest("DEMO-ORDER-3DS", secret), shop, window)) {
        runUntil([&] { return delegate->outcomes > 0; });
        return 1;
    }
    form = openCardForm(shop, window, *delegate);
    if (!form) return 1;
    typeCard(window, setting("OBRIX_DEMO_3DS_CARD", "4000000000003220"));
    std::printf("payer taps: Pay\n");
    window->tapView(form->confirmButton());
    auto nav = form->navigationController();
    std::shared_ptr<OTPViewController> page;
    const std::string field = "document.getElementById('otp')";
    if (!runUntil([&] {
            page = std::dynamic_pointer_cast<OTPViewController>(nav->topViewController());
            return delegate->outcomes > 0 ||
                   (page && page->webView() && pageValue(page->webView(), field + " !== null") == true);
        }, bound) || delegate->outcomes > 0 || !page) {
        std::printf("the issuer's page did not show\n");
        return 1;
    }
    MainQueue::runFor(std::chrono::milliseconds(300));
    dump("the issuer's 3-D Secure page", window);
    auto box = pageValue(page->webView(), "(function () { var r = " + field +
                                              ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    if (!box || !box->is_array() || box->size() != 2) return 1;
    std::printf("payer taps the password field and types the password\n");
    page->webView()->tapAtPoint(Point{(*box)[0].get<double>(), (*box)[1].get<double>()});
    const std::string password = setting("OBRIX_DEMO_3DS_PASSWORD", "123456");
    page->webView()->typeText(password);
    const std::string typed = field + ".value.length === " + std::to_string(password.size());
    runUntil([&] { return pageValue(page->webView(), typed) == true; }, std::chrono::seconds(5));
    dump("password typed", window);
    std::printf("payer presses Return\n");
    page->webView()->typeText("\n");
    page.reset();
    runUntil([&] { return delegate->outcomes > 0; }, bound);
    MainQueue::runFor(std::chrono::milliseconds(400));
    dump("after the 3-D Secure payment", window);
    if (delegate->outcomes != 1 || shop->view()->subviews().size() != static_cast<std::size_t>(originalSize)) return 1;

    if (!payByDirectDebit(*entry, *delegate, keyId, secret, shop, window, bound)) return 1;

    // Third payment: the payer chooses the wallet. The payment goes on in the wallet app, which opens the
    // shop again through its URL scheme with its return code.
    std::printf("=== payment DEMO-ORDER-3: the payer pays with the wallet app\n");
    delegate->outcomes = 0;
    if (!openToChooser(*entry, *delegate, keyId, signedRequest("DEMO-ORDER-3", secret), shop, window)) {
        runUntil([&] { return delegate->outcomes > 0; });
        return 1;
    }
    auto walletRow = chooserRow("QuarnPay");
    if (!walletRow) {
        std::printf("the chooser offers no wallet service\n");
        return 1;
    }
    std::printf("payer taps: QuarnPay\n");
    window->tapView(walletRow);
    runUntil([&] { return delegate->outcomes > 0; }, bound + std::chrono::seconds(30));
    dump("after the wallet payment", window);
    return delegate->outcomes == 1 && shop->view()->subviews().size() == static_cast<std::size_t>(originalSize) ? 0 : 1;
}

// The shop as a desktop application: it runs the payments once it has started, and hands every URL that
// opens it (the wallet's return) to the framework.
class ShopApplication : public obrix::platform::ApplicationDelegate {
public:
    void applicationDidFinishLaunching(obrix::platform::Application& application) override {
        // A timer of its own rather than the main queue's work: the payments run the main queue inside it.
        obrix::platform::MainQueue::after(std::chrono::milliseconds(0), [&application] {
            std::printf("device information: %s\n", obrix::Util::getDeviceInfo().c_str());
            const auto host = obrix::Settings::shared().effectiveProbeHost();
            std::printf("connectivity to %s: %s\n", host.c_str(),
                        obrix::Util::isConnected() ? "reachable" : "unreachable");
            std::printf("gateway: https://%s\n", obrix::Settings::shared().gatewayServiceHost.c_str());
            application.quit(runPayment());
        });
    }
    bool openURL(obrix::platform::Application&, const std::shared_ptr<obrix::platform::URL>& url,
                 const nlohmann::ordered_json&) override {
        const bool handled = obrix::PaymentRequestManager::handleOpenURL(nullptr, url);
        std::printf("the shop is opened with %s: %s\n", url->absoluteString().c_str(),
                    handled ? "a wallet return" : "not a wallet return");
        return handled;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // "--snapshots DIR" is the demo's own; every other argument goes to the application (a return URL).
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::string(argv[i]) == "--snapshots" && i + 1 < argc) {
            snapshotDir = argv[++i];
            std::error_code error;
            std::filesystem::create_directories(snapshotDir, error);
            continue;
        }
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    // One line at a time, so that the wallet's own lines fall between the shop's and not inside them.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    auto application = obrix::platform::Application::sharedApplication();
    application->setMainBundle(obrix::platform::Bundle::mainBundle(obrix::Settings::shared().mainBundlePath));
    application->setDelegate(std::make_shared<ShopApplication>());
    return application->run(static_cast<int>(args.size()) - 1, args.data());
}
