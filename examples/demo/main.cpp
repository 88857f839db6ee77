// A headless merchant application: a coffee shop's screen in a window and its checkout through the entry
// object against the gateway. For each order the demo prints what is bought, what the payer does on the
// framework's screens (shown once each; Payer.cpp plays the payer) and the outcome as the shop reads it: a
// result only counts once the shop has checked the gateway's signature over it with its own secret, an
// error in the words of the README's code table. The wallet payment goes out to the wallet app and comes
// back through the shop's own URL scheme: the shop runs as a desktop application, and a later start with
// the wallet's return URL hands it to the shop that runs. With --screens each screen shown is printed as its
// view tree, and with --snapshots DIR written there as a PNG.
//
// The merchant's key identifier and secret are settings (OBRIX_DEMO_KEY_ID, OBRIX_DEMO_MERCHANT_SECRET);
// their defaults are the sandbox gateway's published test merchant. A real merchant signs its request and
// checks the result's signature on its own server, never in the app.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <obrix/Obrix.h>
#include <obrix/Platform/UI/Application.h>
#include <obrix/Platform/UI/ApplicationDelegate.h>

#include "CodeMeanings.h"
#include "Payer.h"
#include "ResultCheck.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

struct Order {
    std::string reference;
    std::string amount;
    std::string goods;
};

// What the shop makes of an outcome.
enum class Verdict { paid, notPaid, rejected };

// The outcome a checkout should end with: the verdict and, for an error, its response code.
struct Expected {
    Verdict verdict;
    std::string responseCode;
};

Verdict readResult(const obrix::DebitCreditResponse& result, const Order& order, const demo::Merchant& merchant) {
    if (const char* problem = demo::signatureProblem(result, merchant)) {
        std::printf("outcome: a result the shop rejects: %s; %s is not paid\n", problem, order.reference.c_str());
        return Verdict::rejected;
    }
    const auto [status, reference, amount] = demo::resultFields(*result.txnRes());
    const std::string statusWords = status == "0" ? "approved" : status.empty() ? "no status" : "status " + status;
    std::printf("outcome: a result: %s, %s, reference %s\n", statusWords.c_str(),
                amount.empty() ? "no amount" : amount.c_str(), reference.empty() ? "none" : reference.c_str());
    const char* checked = "the gateway's signature over the result checks out with the shop's secret";
    if (reference != order.reference || amount != order.amount) {
        std::printf("shop: %s, but the result is not for this order (%s, %s): not paid\n", checked,
                    order.reference.c_str(), order.amount.c_str());
        return Verdict::rejected;
    }
    if (status != "0") {
        std::printf("shop: %s; %s is not paid\n", checked, order.reference.c_str());
        return Verdict::notPaid;
    }
    std::printf("shop: %s; %s is paid\n", checked, order.reference.c_str());
    return Verdict::paid;
}

Verdict readFailure(const obrix::QUARNError* error, const Order& order) {
    const std::string code = error ? error->responseCode().value_or("") : "";
    const std::string action = error ? error->actionCode().value_or("") : "";
    if (const auto* meaning = demo::codeMeaning(code)) {
        std::printf("outcome: an error: %s, %s: %.*s\n", code.c_str(), action.c_str(),
                    static_cast<int>(meaning->happened.size()), meaning->happened.data());
        std::printf("shop: %s (%s) is not paid; next: %.*s\n", order.reference.c_str(), order.amount.c_str(),
                    static_cast<int>(meaning->next.size()), meaning->next.data());
    } else {
        std::printf("outcome: an error: %s, %s: the gateway's own code (see the gateway's documentation)\n",
                    code.empty() ? "no code" : code.c_str(), action.empty() ? "no action" : action.c_str());
        std::printf("shop: %s (%s) is not paid\n", order.reference.c_str(), order.amount.c_str());
    }
    return Verdict::notPaid;
}

Verdict readWalletResult(const obrix::NonDebitCreditResponse& result, const Order& order) {
    const std::string status = result.txn_Status().value_or("");
    std::printf("outcome: a wallet result: status %s%s\n", status.empty() ? "missing" : status.c_str(),
                status == "00000" ? ", the wallet completed the payment" : "");
    if (status != "00000") {
        std::printf("shop: %s is not paid\n", order.reference.c_str());
        return Verdict::notPaid;
    }
    // The wallet's return carries no signature the shop could check.
    std::printf("shop: %s (%s) is paid by the wallet's word; the shop's server confirms it with the gateway before "
                "the goods go out\n",
                order.reference.c_str(), order.amount.c_str());
    return Verdict::paid;
}

// The merchant app's screen: a shop page with a few views of its own.
class ShopScreen : public obrix::platform::ViewController {
public:
    void viewDidLoad() override {
        using namespace obrix::platform;
        auto title = std::make_shared<Label>(Rect(16, 40, 343, 30));
        title->setText("Demo Coffee Shop");
        auto pay = std::make_shared<Button>(Rect(16, 560, 343, 44));
        pay->setTitle("Pay", ControlStateNormal);
        view()->addSubview(title);
        view()->addSubview(pay);
    }
};

// The merchant's delegate keeps the one outcome of the payment under way.
class ShopDelegate : public obrix::PaymentRequestDelegate {
public:
    void onResult(std::shared_ptr<obrix::PaymentResponse> response) override {
        ++outcomes;
        result = std::move(response);
    }
    void onFailure(std::shared_ptr<obrix::QUARNError> failure) override {
        ++outcomes;
        error = std::move(failure);
    }
    void reset() {
        outcomes = 0;
        result.reset();
        error.reset();
    }
    int outcomes = 0;
    std::shared_ptr<obrix::PaymentResponse> result;
    std::shared_ptr<obrix::QUARNError> error;
};

// Whether --screens prints each screen's view tree, and where --snapshots writes each as a PNG (empty: none).
bool printScreens = false;
std::string snapshotDir;
// --window: a person pays in a window on the desktop; the payer's stand-in stays out.
bool byHand = false;

class Shop {
public:
    Shop(demo::Merchant merchant, std::shared_ptr<obrix::platform::Window> window)
        : merchant_(std::move(merchant)), window_(std::move(window)), screen_(std::make_shared<ShopScreen>()),
          delegate_(std::make_shared<ShopDelegate>()), entry_(obrix::PaymentRequestManager::create(delegate_)),
          payer_(window_, printScreens, snapshotDir, [this] { return delegate_->outcomes > 0; }) {
        window_->setRootViewController(screen_);
        window_->makeKeyAndVisible();
        payer_.look("the shop");
    }

    // One order through the checkout: the payer's part, then the outcome as the shop reads it. True when the
    // shop's verdict is the one expected and the shop's screen is as it was.
    bool checkout(const Order& order, const std::function<bool(demo::Payer&)>& payerPart, const Expected& expected,
                  seconds bound) {
        std::printf("=== order %s: %s, %s\n", order.reference.c_str(), order.goods.c_str(), order.amount.c_str());
        delegate_->reset();
        const auto ownViews = screen_->view()->subviews().size();
        entry_->sendPaymentRequest(merchant_.keyId, request(order), screen_);
        if (!(payer_.waitForChooser() && payerPart(payer_)) && delegate_->outcomes == 0) {
            std::printf("demo: %s: the payer could not go on\n", order.reference.c_str());
            return false;
        }
        obrix::platform::MainQueue::runUntil([&] { return delegate_->outcomes > 0; }, bound);
        obrix::platform::MainQueue::runFor(milliseconds(400));  // a second outcome would come now; the screens go
        payer_.look("the shop after the payment");
        if (delegate_->outcomes != 1) {
            std::printf("demo: %s: the delegate heard %d outcomes, not one\n", order.reference.c_str(), delegate_->outcomes);
            return false;
        }
        const Verdict verdict = read(order);
        if (const auto left = screen_->view()->subviews().size(); left != ownViews) {
            std::printf("demo: %s: the shop's screen has %zu views, not its own %zu\n", order.reference.c_str(), left,
                        ownViews);
            return false;
        }
        const std::string code = delegate_->error ? delegate_->error->responseCode().value_or("") : "";
        if (verdict != expected.verdict || code != expected.responseCode) {
            std::printf("demo: %s did not end as expected (%s%s)\n", order.reference.c_str(),
                        expected.verdict == Verdict::paid ? "paid" : "not paid",
                        expected.responseCode.empty() ? "" : (", " + expected.responseCode).c_str());
            return false;
        }
        return true;
    }

    // One order paid by a person at the window: no bound but the window's close. False once the payer closed
    // the window with no payment open.
    bool checkoutByHand(const Order& order) {
        std::printf("=== order %s: %s, %s: pay in the window, or close it to leave the shop\n", order.reference.c_str(),
                    order.goods.c_str(), order.amount.c_str());
        delegate_->reset();
        entry_->sendPaymentRequest(merchant_.keyId, request(order), screen_);
        obrix::platform::MainQueue::runUntil([&] { return delegate_->outcomes > 0; }, std::chrono::hours(24));
        obrix::platform::MainQueue::runFor(milliseconds(400));
        if (delegate_->outcomes == 0) return false;
        read(order);
        if (!window_->isOnDesktop()) return false;
        return true;
    }

private:
    std::shared_ptr<obrix::PaymentRequest> request(const Order& order) const {
        const std::string txnReq = nlohmann::ordered_json{
            {"ss", "1"}, {"msg", {{"merchantTxnRef", order.reference}, {"amount", order.amount}}}}.dump();
        return std::make_shared<obrix::PaymentRequest>(demo::sign(txnReq, merchant_.secret), txnReq);
    }

    Verdict read(const Order& order) const {
        if (auto card = std::dynamic_pointer_cast<obrix::DebitCreditResponse>(delegate_->result))
            return readResult(*card, order, merchant_);
        if (auto wallet = std::dynamic_pointer_cast<obrix::NonDebitCreditResponse>(delegate_->result))
            return readWalletResult(*wallet, order);
        if (delegate_->result) {
            std::printf("outcome: a result of a kind the shop does not know; %s is not paid\n", order.reference.c_str());
            return Verdict::rejected;
        }
        return readFailure(delegate_->error.get(), order);
    }

    demo::Merchant merchant_;
    std::shared_ptr<obrix::platform::Window> window_;
    std::shared_ptr<ShopScreen> screen_;
    std::shared_ptr<ShopDelegate> delegate_;
    std::shared_ptr<obrix::PaymentRequestManager> entry_;
    demo::Payer payer_;
};

int runCheckouts() {
    const demo::Merchant merchant{setting("OBRIX_DEMO_KEY_ID", "sandbox-merchant"),
                            setting("OBRIX_DEMO_MERCHANT_SECRET", "sandbox-merchant-secret")};
    const auto bound = seconds(static_cast<long long>(obrix::Settings::shared().requestTimeoutSeconds) + 10);
    const demo::Card card{setting("OBRIX_DEMO_CARD", "4111111111111111"), "1230", "123"};
    const demo::Card challengedCard{setting("OBRIX_DEMO_3DS_CARD", "4000000000003220"), "1230", "123"};
    const std::string password = setting("OBRIX_DEMO_3DS_PASSWORD", "123456");

    Shop shop(merchant, std::make_shared<obrix::platform::Window>());
    struct Checkout {
        Order order;
        std::function<bool(demo::Payer&)> payer;
        Expected expected;
        seconds bound;
    } checkouts[] = {
        {{"DEMO-ORDER-1", "12.50", "a bag of coffee beans"}, [](demo::Payer& p) { return p.closeChooser(); },
         {Verdict::notPaid, "2100-69006"}, bound},
        {{"DEMO-ORDER-2", "24.90", "a French press"}, [&](demo::Payer& p) { return p.payByCard(card); },
         {Verdict::paid, ""}, bound},
        {{"DEMO-ORDER-3DS", "89.00", "a coffee grinder"},
         [&](demo::Payer& p) { return p.payByCard(challengedCard) && p.confirmWithPassword(password); },
         {Verdict::paid, ""}, bound},
        {{"DEMO-ORDER-DD", "7.20", "two packs of paper filters"},
         [](demo::Payer& p) { return p.payByDirectDebit("SBX-ACC-0001"); }, {Verdict::paid, ""}, bound},
        // The wallet opens the shop again through its URL scheme with its return code.
        {{"DEMO-ORDER-QR", "3.80", "an espresso"}, [](demo::Payer& p) { return p.payWithWallet("QuarnPay"); },
         {Verdict::paid, ""}, bound + seconds(30)},
    };
    for (const auto& checkout : checkouts)
        if (!shop.checkout(checkout.order, checkout.payer, checkout.expected, checkout.bound)) return 1;
    return 0;
}

// A person pays at the shop's window on the desktop, order after order, until the window closes.
int runByHand() {
    const demo::Merchant merchant{setting("OBRIX_DEMO_KEY_ID", "sandbox-merchant"),
                                  setting("OBRIX_DEMO_MERCHANT_SECRET", "sandbox-merchant-secret")};
    if (!obrix::platform::Window::isDesktopAvailable()) {
        std::printf("demo: --window needs a display, and none could be opened\n");
        return 1;
    }
    std::printf("shop: the sandbox's test cards: %s (approved), %s (the issuer's 3-D Secure page, one-time "
                "password %s), %s (declined); any expiry to come (12 / 30) and CVV 123\n",
                setting("OBRIX_DEMO_CARD", "4111111111111111").c_str(),
                setting("OBRIX_DEMO_3DS_CARD", "4000000000003220").c_str(),
                setting("OBRIX_DEMO_3DS_PASSWORD", "123456").c_str(), "4000000000000002");
    std::printf("shop: the direct-debit bank's test account: SBX-ACC-0001\n");
    auto window = std::make_shared<obrix::platform::Window>();
    window->setShowsOnDesktop(true);
    Shop shop(merchant, window);
    const char* goods[] = {"a bag of coffee beans", "a French press", "a coffee grinder", "two packs of paper filters"};
    for (int n = 1;; ++n) {
        const Order order{"DEMO-HAND-" + std::to_string(n), "12.50", goods[(n - 1) % 4]};
        if (!shop.checkoutByHand(order)) break;
    }
    std::printf("shop: the window was closed; goodbye\n");
    return 0;
}

// The shop as a desktop application: it runs the checkouts once it has started, and hands every URL that
// opens it (the wallet's return) to the framework.
class ShopApplication : public obrix::platform::ApplicationDelegate {
public:
    void applicationDidFinishLaunching(obrix::platform::Application& application) override {
        // A timer of its own rather than the main queue's work: the payments run the main queue inside it.
        obrix::platform::MainQueue::after(milliseconds(0), [&application] {
            std::printf("shop: pays through the gateway at https://%s\n",
                        obrix::Settings::shared().gatewayServiceHost.c_str());
            application.quit(byHand ? runByHand() : runCheckouts());
        });
    }
    bool openURL(obrix::platform::Application&, const std::string& url, const nlohmann::ordered_json&) override {
        const bool handled = obrix::PaymentRequestManager::handleOpenURL(url);
        std::printf("shop: %s\n", handled ? "opened again by the wallet's return link" : "opened by a link that is no wallet's return");
        return handled;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // "--screens" and "--snapshots DIR" are the demo's own; every other argument goes to the application (a
    // return URL).
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::string(argv[i]) == "--screens") {
            printScreens = true;
            continue;
        }
        if (i > 0 && std::string(argv[i]) == "--snapshots" && i + 1 < argc) {
            snapshotDir = argv[++i];
            std::error_code error;
            std::filesystem::create_directories(snapshotDir, error);
            continue;
        }
        if (i > 0 && std::string(argv[i]) == "--window") {
            byHand = true;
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
