// A merchant application as an embedder writes it: one payment through the entry object against the gateway
// named by the settings. The payer looks at the chooser and closes it; the program prints what its delegate
// heard and every system-log line, and ends with 0 when the delegate heard the expected failure exactly once.
//
//   obrix-consumer KEY_ID SECRET EXPECTED_RESPONSE_CODE EXPECTED_ACTION_CODE
#include <chrono>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <obrix/Obrix.h>

#include "Controllers/PaymentModalViewController.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Util/SystemLog.h"

namespace {

// The merchant's signature of its transaction request; a real merchant makes it on its own server.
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

class Shop : public obrix::platform::ViewController {
public:
    void viewDidLoad() override {
        auto title = std::make_shared<obrix::platform::Label>(obrix::platform::Rect(16, 40, 343, 30));
        title->setText("Consumer shop");
        view()->addSubview(title);
    }
};

class Delegate : public obrix::PaymentRequestDelegate {
public:
    void onResult(std::shared_ptr<obrix::PaymentResponse>) override {
        ++calls;
        std::printf("delegate: result\n");
    }
    void onFailure(std::shared_ptr<obrix::QUARNError> error) override {
        ++calls;
        code = error ? error->responseCode().value_or("") : "";
        action = error ? error->actionCode().value_or("") : "";
        std::printf("delegate: failure %s, %s\n", code.c_str(), action.c_str());
    }
    int calls = 0;
    std::string code;
    std::string action;
};

std::shared_ptr<obrix::platform::Button> cancelButton() {
    if (!obrix::paymentViewController) return nullptr;
    for (const auto& view : obrix::paymentViewController->view()->subviews())
        if (auto button = std::dynamic_pointer_cast<obrix::platform::Button>(view); button && button->currentTitle() == "Cancel")
            return button;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s KEY_ID SECRET EXPECTED_RESPONSE_CODE EXPECTED_ACTION_CODE\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    using namespace std::chrono_literals;
    using obrix::platform::MainQueue;
    obrix::SystemLog::setTap([](const std::string& line) { std::printf("system log: %s\n", line.c_str()); });

    auto window = std::make_shared<obrix::platform::Window>();
    auto shop = std::make_shared<Shop>();
    window->setRootViewController(shop);
    window->makeKeyAndVisible();

    auto delegate = std::make_shared<Delegate>();
    auto entry = obrix::PaymentRequestManager::create(delegate);
    const std::string txnReq =
        nlohmann::ordered_json{{"ss", "1"}, {"msg", {{"merchantTxnRef", "CONSUMER-1"}, {"amount", "1.00"}}}}.dump();
    entry->sendPaymentRequest(argv[1], std::make_shared<obrix::PaymentRequest>(sign(txnReq, argv[2]), txnReq), shop);

    const bool shown = MainQueue::runUntil(
        [&] { return delegate->calls > 0 || (obrix::paymentViewController && obrix::paymentViewController->view()->superview()); },
        60s);
    if (shown && delegate->calls == 0) {
        std::printf("chooser shown\n");
        MainQueue::runFor(400ms);  // the slide-up
        auto cancel = cancelButton();
        if (!cancel) {
            std::printf("the chooser has no Cancel button\n");
            return 1;
        }
        window->tapView(cancel);
    }
    MainQueue::runUntil([&] { return delegate->calls > 0; }, 30s);
    MainQueue::runFor(200ms);  // a second call would come now
    const bool expected = delegate->calls == 1 && delegate->code == argv[3] && delegate->action == argv[4];
    std::printf("%s\n", expected ? "outcome as expected" : "outcome not as expected");
    return expected ? 0 : 1;
}
