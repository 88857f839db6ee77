/*
 * Holds the fixture and helpers for tests that send a payment from a merchant's window to a
 * sandbox gateway started once per suite. SetUp saves the shared settings, points them at the
 * gateway, shows the merchant's screen and ties a recording delegate to the fixture's sendReturned
 * flag. send() lowers that flag for the length of the call, so the delegate can tell a report made
 * during the send from a later one. The chooser helpers read paymentViewController, which lives
 * outside the fixture, so TearDown resets it along with the settings once things are quiet.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <obrix/Model/Service/PaymentRequestManager.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Platform/UI/Window.h>

#include "Controllers/ObrixMainScenes.h"
#include "Controllers/PaymentModalViewController.h"
#include "CustomView/LoadingView.h"
#include "CustomView/PaymentViewCell.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Storyboard.h"
#include "support/SandboxGateway.h"
#include "support/TestTime.h"

namespace obrix::test {

using namespace std::chrono_literals;

// A merchant app's screen with a few views of its own.
class MerchantScreen : public platform::ViewController {
public:
    // The three views give the screen a count of its own, against which merchantSubviews() shows
    // what a payment adds or leaves behind. The frames fit a width of 375: the label ends at 16 +
    // 343 = 359.
    void viewDidLoad() override {
        auto root = view();
        root->addSubview(std::make_shared<platform::Label>(platform::Rect(16, 40, 343, 30)));
        root->addSubview(std::make_shared<platform::ImageView>(platform::Rect(16, 80, 100, 100)));
        root->addSubview(std::make_shared<platform::View>(platform::Rect(0, 600, 375, 67)));
    }
};

// Records the merchant delegate's calls, and whether each came on the main thread after the send returned.
class RecordingDelegate : public PaymentRequestDelegate {
public:
    // note() runs before the response is stored, so the thread and the flag are judged at the
    // moment of the call.
    void onResult(std::shared_ptr<PaymentResponse> response) override {
        note();
        results.push_back(std::move(response));
    }
    void onFailure(std::shared_ptr<QUARNError> error) override {
        note();
        failures.push_back(std::move(error));
    }
    // Results and failures together, so a test can expect exactly one report whichever kind it is.
    std::size_t calls() const { return results.size() + failures.size(); }

    std::vector<std::shared_ptr<PaymentResponse>> results;
    std::vector<std::shared_ptr<QUARNError>> failures;
    // Both flags start true and can only fall, so one bad call stays recorded however many good
    // ones follow.
    bool allOnMainThread = true;
    bool allAfterSendReturned = true;
    // Not owned; null switches the order check off. It must be cleared before the flag it points
    // to goes away, as TearDown does.
    std::atomic<bool>* sendReturned = nullptr;

private:
    void note() {
        if (!platform::MainQueue::isMainThread()) allOnMainThread = false;
        if (sendReturned && !*sendReturned) allAfterSendReturned = false;
    }
};

// A stand-in for a payment page scene that the entry object presents (the card form, the direct-debit page).
struct StandInPage {
    // The registered maker captures this, so the object must stay at its address and live while
    // the scene may be made.
    explicit StandInPage(const std::string& identifier) : identifier(identifier) {
        platform::Storyboard::registerScene("ObrixMain", identifier, [this](const std::shared_ptr<platform::Storyboard>&) {
            ++made;
            // Runs after made is raised but before last is replaced, so a callback sees the new
            // count and the previous page.
            if (onMade) onMade();
            last = std::make_shared<platform::ViewController>();
            return last;
        });
    }
    // Registers a maker that gives null in place of the one holding this, so a later request for
    // the scene cannot reach a destroyed object. Whatever was registered before the constructor is
    // not put back.
    ~StandInPage() {
        platform::Storyboard::registerScene("ObrixMain", identifier, [](const std::shared_ptr<platform::Storyboard>&) {
            return std::shared_ptr<platform::ViewController>();
        });
    }
    std::string identifier;
    int made = 0;
    std::function<void()> onMade;
    std::shared_ptr<platform::ViewController> last;
};

// One sandbox gateway for a suite; a fresh merchant window for each test.
class EntryObjectTest : public ::testing::Test {
protected:
    // The scenes are registered before the first test, and the gateway is shared by the suite, so
    // what it records can carry over from one test to the next.
    static void SetUpTestSuite() {
        registerObrixMainScenes();
        gateway_ = new SandboxGateway();
    }
    static void TearDownTestSuite() {
        delete gateway_;
        gateway_ = nullptr;
    }

    void SetUp() override {
        // The copy must be taken before applyTo and probeHost change the shared settings, or
        // TearDown would restore the changed ones.
        saved_ = Settings::shared();
        gateway_->applyTo(Settings::shared());
        Settings::shared().probeHost = "127.0.0.1";
        window = std::make_shared<platform::Window>();
        merchant = std::make_shared<MerchantScreen>();
        window->setRootViewController(merchant);
        window->makeKeyAndVisible();
        delegate = std::make_shared<RecordingDelegate>();
        // The delegate watches the fixture's own flag, which send() sets.
        delegate->sendReturned = &sendReturned;
    }

    void TearDown() override {
        // What the test left under way (a slide, a late report) lands while this fixture's window still stands.
        expectQuietFor(400ms);
        // A payment left open here ends when the next test sends: its report must not reach this fixture.
        delegate->sendReturned = nullptr;
        // Dropped here so that the next test's chooser helpers do not find this test's chooser.
        paymentViewController.reset();
        Settings::shared() = saved_;
    }

public:
    static std::shared_ptr<PaymentRequest> requestFor(const SandboxGateway::Merchant& m,
                                                      const std::string& ref = "M-1001") {
        // Dumped once, and the same string is both signed and sent: a second serialisation that
        // differed in a byte would not match its signature.
        std::string txnReq = nlohmann::json{{"msg", {{"merchantTxnRef", ref}, {"amount", "12.50"}}}}.dump();
        return std::make_shared<PaymentRequest>(SandboxGateway::hmacFor(txnReq, m.secret), txnReq);
    }

protected:

    void send(const std::shared_ptr<PaymentRequestManager>& entry, const SandboxGateway::Merchant& m,
              std::shared_ptr<PaymentRequest> request = nullptr) {
        // Low until sendPaymentRequest returns. A delegate call made from inside it finds false
        // here and marks allAfterSendReturned.
        sendReturned = false;
        entry->sendPaymentRequest(m.keyId, request ? request : requestFor(m), merchant);
        sendReturned = true;
    }

    // Waits for the condition; the bound is widened for this build and machine.
    static bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds bound = 20s) {
        // Runs the main queue while it waits, so work posted to the main thread can finish; a
        // plain sleep would hold it up.
        return platform::MainQueue::runUntil(predicate, scaled(bound));
    }

    std::size_t merchantSubviews() const { return merchant->view()->subviews().size(); }
    // A chooser that exists but is not attached to the merchant's view does not count as shown.
    bool chooserShown() const {
        return paymentViewController && paymentViewController->viewIfLoaded() &&
               paymentViewController->viewIfLoaded()->superview() == merchant->view();
    }
    // Shown and done sliding up, so that taps land where it shows.
    bool chooserInPlace() const {
        if (!chooserShown()) return false;
        const auto view = paymentViewController->viewIfLoaded();
        // During the slide the frame on screen differs from the one laid out; they are equal once
        // the view has arrived.
        return view->presentationFrame() == view->frame();
    }
    // The chooser's rows as the payer sees them.
    std::vector<std::string> chooserRows() const {
        std::vector<std::string> names;
        auto list = paymentViewController ? paymentViewController->containerViewController() : nullptr;
        if (!list) return names;
        auto table = list->tableView();
        for (std::int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto cell = std::dynamic_pointer_cast<PaymentViewCell>(
                table->cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(row, 0)));
            // A row without a usable cell or label gives "?" and a label without text gives "", so
            // the names keep the table's row order and count.
            names.push_back(cell && cell->nameLabel() ? cell->nameLabel()->text().value_or("") : "?");
        }
        return names;
    }
    // One of the chooser's buttons, by its title.
    std::shared_ptr<platform::Button> chooserButton(const std::string& title) const {
        auto shown = paymentViewController ? paymentViewController->viewIfLoaded() : nullptr;
        if (!shown) return nullptr;
        // Looks at the direct subviews only and takes the first button with the title; a button
        // nested deeper is not found.
        for (const auto& view : shown->subviews())
            if (auto button = std::dynamic_pointer_cast<platform::Button>(view); button && button->currentTitle() == title)
                return button;
        return nullptr;
    }
    // Unlike chooserRows(), this does not check for a chooser or its list, so call it only once
    // the chooser is shown.
    std::shared_ptr<platform::TableViewCell> chooserCell(std::int64_t row) const {
        auto table = paymentViewController->containerViewController()->tableView();
        return table->cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(row, 0));
    }

    static SandboxGateway* gateway_;
    Settings saved_;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<MerchantScreen> merchant;
    std::shared_ptr<RecordingDelegate> delegate;
    // Starts true, so a report that comes before any send is not taken for an early one. It is
    // atomic because the delegate may read it off the main thread.
    std::atomic<bool> sendReturned{true};
};

inline SandboxGateway* EntryObjectTest::gateway_ = nullptr;

// These key ids and secrets must match merchants the sandbox gateway knows, since send() passes
// the id and requestFor() signs with the secret.
inline SandboxGateway::Merchant cardsMerchant() { return {"sandbox-cards-merchant", "sandbox-cards-merchant-secret"}; }
inline SandboxGateway::Merchant amexFirstMerchant() {
    return {"sandbox-amex-first-merchant", "sandbox-amex-first-merchant-secret"};
}
inline SandboxGateway::Merchant debitMerchant() { return {"sandbox-debit-merchant", "sandbox-debit-merchant-secret"}; }

}  // namespace obrix::test
