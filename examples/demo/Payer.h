#pragma once

// The demo's stand-in for the payer: it looks at the screen and acts on it as a person would, tapping rows
// and buttons, typing keys into the card form's fields and into the web pages.

#include <functional>
#include <set>
#include <memory>
#include <string>

#include <obrix/Obrix.h>

namespace demo {

// What the payer types into the card form.
struct Card {
    std::string number;
    std::string expiry;  // MMYY, as the keys are typed
    std::string securityCode;
};

class Payer {
public:
    // ended tells when the payment's outcome has reached the shop, so that the payer stops waiting for a
    // screen that will not come. With printScreens each new screen's view tree is printed; with a snapshot
    // folder each is also written there as a PNG.
    Payer(std::shared_ptr<obrix::platform::Window> window, bool printScreens, std::string snapshotDir,
          std::function<bool()> ended);

    // Prints the screen under the name (what was typed into fields only as its length) and writes its
    // picture, as asked; a screen already shown is not shown again.
    void look(const std::string& name);

    // Each step says what the payer did in words and whether the payer got through it; false once the
    // payment ended early or a screen did not come.
    bool waitForChooser();
    bool closeChooser();
    bool payByCard(const Card& card);
    bool confirmWithPassword(const std::string& password);
    bool payByDirectDebit(const std::string& account);
    bool payWithWallet(const std::string& walletName);

private:
    bool tapService(const std::string& name);

    std::shared_ptr<obrix::platform::Window> window_;
    bool printScreens_;
    std::string snapshotDir_;
    std::function<bool()> ended_;
    std::set<std::string> shown_;  // the text of every screen shown
    int pictures_ = 0;
};

}  // namespace demo
