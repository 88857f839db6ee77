// A merchant application as an embedder writes it: one payment through the entry object against the gateway
// named by the settings. The payer looks at the chooser and closes it; the program prints what its delegate
// heard and every system-log line, and ends with 0 when the delegate heard the expected failure exactly once.
//
//   obrix-consumer KEY_ID SECRET EXPECTED_RESPONSE_CODE EXPECTED_ACTION_CODE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

// Built with OBRIX_CONSUMER_OWN_HEADERS, the shop has headers of its own at paths the framework uses inside;
// they come first on its include path and must not change what <obrix/Obrix.h> means.
#ifdef OBRIX_CONSUMER_OWN_HEADERS
#include "Shop.h"
#endif

#include <obrix/Obrix.h>

namespace {

#ifdef OBRIX_CONSUMER_OWN_HEADERS
const std::string merchantTxnRef = shop::Settings().merchantTxnRef;
#else
const std::string merchantTxnRef = "CONSUMER-1";
#endif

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
    void viewDidLoad() override { view()->setBackgroundColor(obrix::platform::Color::whiteColor()); }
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
        // The framework's own codes begin with a stage of its code table.
        const auto& stages = obrix::stageCode;
        const bool ownCode = std::find(stages.begin(), stages.end(), code.substr(0, 4)) != stages.end();
        std::printf("delegate: %s\n", ownCode ? "a code of the framework's own" : "a code of the gateway");
#ifdef OBRIX_CONSUMER_OWN_HEADERS
        std::printf("shop: %s\n", shop::customerMessage(code).c_str());
#endif
    }
    int calls = 0;
    std::string code;
    std::string action;
};

// The chooser's Cancel button, found the way a host looks at its screen: the window's view tree and what
// each view shows.
std::shared_ptr<obrix::platform::View> cancelButton(const std::shared_ptr<obrix::platform::View>& view) {
    if (view->className() == "Button" && view->dumpDetails().find(" title=\"Cancel\"") != std::string::npos)
        return view;
    for (const auto& subview : view->subviews())
        if (auto found = cancelButton(subview)) return found;
    return nullptr;
}

// Runs the main loop for a quiet while: what must not happen would happen now.
void expectQuietFor(std::chrono::milliseconds period) { obrix::platform::MainQueue::runFor(period); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s KEY_ID SECRET EXPECTED_RESPONSE_CODE EXPECTED_ACTION_CODE\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    using namespace std::chrono_literals;
    using obrix::platform::MainQueue;
    std::printf("framework settings: gateway %s\n", obrix::Settings::shared().gatewayServiceHost.c_str());
    obrix::SystemLog::setTap([](const std::string& line) { std::printf("system log: %s\n", line.c_str()); });

    auto window = std::make_shared<obrix::platform::Window>();
    auto shop = std::make_shared<Shop>();
    window->setRootViewController(shop);
    window->makeKeyAndVisible();

    auto delegate = std::make_shared<Delegate>();
    auto entry = obrix::PaymentRequestManager::create(delegate);
    const std::string txnReq =
        nlohmann::ordered_json{{"ss", "1"}, {"msg", {{"merchantTxnRef", merchantTxnRef}, {"amount", "1.00"}}}}.dump();
    entry->sendPaymentRequest(argv[1], std::make_shared<obrix::PaymentRequest>(sign(txnReq, argv[2]), txnReq), shop);

    const bool shown = MainQueue::runUntil([&] { return delegate->calls > 0 || cancelButton(window); }, 60s);
    if (shown && delegate->calls == 0) {
        std::printf("chooser shown\n");
        if (!MainQueue::runUntil([] { return obrix::platform::View::runningAnimations().empty(); }, 30s)) {
            std::printf("the chooser never came to rest\n");
            return 1;
        }
        auto cancel = cancelButton(window);
        if (!cancel) {
            std::printf("the chooser has no Cancel button\n");
            return 1;
        }
        window->tapView(cancel);
    }
    MainQueue::runUntil([&] { return delegate->calls > 0; }, 30s);
    expectQuietFor(200ms);  // a second call would come now
    const bool expected = delegate->calls == 1 && delegate->code == argv[3] && delegate->action == argv[4];
    std::printf("%s\n", expected ? "outcome as expected" : "outcome not as expected");
    // What a host with an application object of its own calls: its bundle named by folder, a URL as text.
    obrix::platform::Application::sharedApplication()->setMainBundlePath(".");
    const bool urls = obrix::PaymentRequestManager::handleOpenURL("shop://payment/result?source=w&retCode=1009") &&
                      !obrix::PaymentRequestManager::handleOpenURL("shop://[x]/result?source=w&retCode=1004");
    std::printf("%s\n", urls ? "URL texts answered" : "URL texts not answered as expected");
    return expected && urls ? 0 : 1;
}
