// A shop's wallet return on the framework's application object: the shop runs as the one instance of its
// bundle's identifier, and every URL that opens it (the wallet's return among them) reaches the framework.
//
//   OBRIX_MAIN_BUNDLE=examples/wallet obrix-wallet-shop [URL ...]
//
// It takes no payment of its own (see examples/quickstart for that): it shows the URL plumbing a shop with
// a wallet road needs, with the Info.plist and the desktop entry beside it.
#include <cstdio>
#include <memory>
#include <string>

#include <obrix/Obrix.h>

class Shop : public obrix::platform::ApplicationDelegate {
    bool openURL(obrix::platform::Application&, const std::string& url, const nlohmann::ordered_json&) override {
        return obrix::PaymentRequestManager::handleOpenURL(url);   // false: no wallet's return
    }
};

int main(int argc, char** argv) {
    auto application = obrix::platform::Application::sharedApplication();
    application->setDelegate(std::make_shared<Shop>());
    return application->run(argc, argv);   // the main loop; a second start hands its URLs over and ends
}
