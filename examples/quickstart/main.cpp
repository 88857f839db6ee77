// The shortest checkout: a shop's screen with a Pay button in a window, one payment through the framework
// against the sandbox gateway, and the outcome printed. It uses the installed headers only.
//
//   obrix-quickstart [KEY_ID SECRET]    (default: the sandbox gateway's test merchant)
//
// The framework's screens are views in the window; a person would tap them. Here the program stands in for
// the payer (payerTaps below): it taps Pay, looks at the chooser the framework slides up and closes it.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <openssl/hmac.h>

#include <obrix/Obrix.h>

namespace {

using namespace std::chrono_literals;
using obrix::platform::MainQueue;

// The merchant's signature of its request, in lowercase hexadecimal. A real shop signs on its own server and
// never ships the secret.
std::string sign(const std::string& text, const std::string& secret) {
    obrix::Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data(), &length);
    digest.resize(length);
    std::string hex = obrix::hexString(digest);
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::tolower(c); });
    return hex;
}

class Checkout : public obrix::PaymentRequestDelegate {
public:
    void onResult(std::shared_ptr<obrix::PaymentResponse> result) override {  // on the main thread
        auto card = std::dynamic_pointer_cast<obrix::DebitCreditResponse>(result);
        std::printf("outcome: a result: %s\n", card ? card->txnRes().value_or("").c_str() : "a wallet payment");
        ended = true;
    }
    void onFailure(std::shared_ptr<obrix::QUARNError> error) override {
        std::printf("outcome: an error: %s, action %s\n", error->responseCode().value_or("").c_str(),
                    error->actionCode().value_or("").c_str());
        ended = true;
    }
    bool ended = false;
};

// The shop's own Pay button: a view that runs its action when tapped.
class PayButton : public obrix::platform::View {
public:
    explicit PayButton(std::function<void()> action)
        : View(obrix::platform::Rect(20, 587, 335, 50)), action_(std::move(action)) {
        setBackgroundColor(obrix::platform::Color::colorWithRed(0.1, 0.4, 0.9, 1));
    }
    bool handleTap(obrix::platform::Point) override {
        action_();
        return true;
    }
    std::string dumpDetails() const override { return " title=\"Pay\""; }

private:
    std::function<void()> action_;
};

// The first view whose details hold the text (" title=\"Cancel\"", …) under the view.
std::shared_ptr<obrix::platform::View> find(const std::shared_ptr<obrix::platform::View>& view, const std::string& text) {
    if (view->dumpDetails().find(text) != std::string::npos) return view;
    for (const auto& subview : view->subviews())
        if (auto found = find(subview, text)) return found;
    return nullptr;
}

// The payer: taps Pay, waits for the chooser, prints it and closes it.
void payerTaps(const std::shared_ptr<obrix::platform::Window>& window, const std::shared_ptr<PayButton>& pay,
               const Checkout& checkout) {
    window->tapView(pay);
    const std::string cancel = " title=\"Cancel\"";
    MainQueue::runUntil([&] { return checkout.ended || find(window, cancel); }, 60s);
    if (checkout.ended) return;
    MainQueue::runFor(400ms);  // the chooser slides up
    std::printf("the chooser:\n%s", obrix::platform::viewTreeDescription(window).c_str());
    window->tapView(find(window, cancel));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string keyId = argc == 3 ? argv[1] : "sandbox-merchant";
    const std::string secret = argc == 3 ? argv[2] : "sandbox-merchant-secret";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    auto window = std::make_shared<obrix::platform::Window>();
    auto shop = std::make_shared<obrix::platform::ViewController>();
    window->setRootViewController(shop);
    window->makeKeyAndVisible();

    auto checkout = std::make_shared<Checkout>();
    auto entry = obrix::PaymentRequestManager::create(checkout);      // keep one per payment screen
    auto pay = std::make_shared<PayButton>([&] {
        const std::string txnReq = nlohmann::ordered_json{
            {"msg", {{"merchantTxnRef", "QUICKSTART-1"}, {"amount", "4.50"}}}}.dump();
        entry->sendPaymentRequest(keyId, std::make_shared<obrix::PaymentRequest>(sign(txnReq, secret), txnReq), shop);
    });
    shop->view()->addSubview(pay);

    payerTaps(window, pay, *checkout);
    MainQueue::runUntil([&] { return checkout->ended; }, 120s);   // the main loop runs the payment
    return checkout->ended ? 0 : 1;
}
