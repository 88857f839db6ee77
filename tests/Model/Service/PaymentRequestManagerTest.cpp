/*
 * Runs PaymentRequestManager through payments against sandbox merchants and checks two outlets:
 * the subviews laid on the merchant's view and the reports that reach the delegate. A send returns
 * before its outcome is known, so the tests pump with runUntil until the awaited state appears,
 * then often use expectQuietFor to prove that no second outcome follows. Besides the entry object,
 * they read and sometimes set originalSize, the merchant's subview count before the payment, and
 * paymentViewController, the chooser now in use. The entry object's token stands for its wallet
 * observer, and several tests check which endings drop it.
 */
#include "support/EntryObjectSupport.h"

#include <functional>
#include <thread>

#include <obrix/Model/Messages/Response/DebitCreditResponse.h>
#include <obrix/Model/Messages/Response/NonDebitCreditResponse.h>
#include <obrix/Platform/UI/ViewTreeDump.h>

#include "Model/Error/ErrorCodeHandler.h"
#include "Model/Service/PaymentManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/NavigationController.h"
#include "support/LogCapture.h"
#include "support/SystemLogCapture.h"

namespace obrix::test {
namespace {

// Finds the overlay through the controller that owns each direct subview, because the view alone
// doesn't tell what it belongs to. Returns null when no subview is owned by a LoadingView.
std::shared_ptr<LoadingView> overlayOver(const std::shared_ptr<platform::View>& view) {
    for (const auto& subview : view->subviews())
        if (auto owner = std::dynamic_pointer_cast<LoadingView>(subview->owningViewController())) return owner;
    return nullptr;
}

// Joins both codes into one comparable string such as "2100-69006/1", response code first. An
// absent code becomes "-" and a null error becomes "none", so a mismatch prints readably instead
// of crashing the test.
std::string codes(const std::shared_ptr<QUARNError>& e) {
    return e ? e->responseCode().value_or("-") + "/" + e->actionCode().value_or("-") : "none";
}

// Follows one send through its stages in order: nothing at first, then the overlay as fourth
// subview, then the chooser sliding up with the overlay hidden. The stages are awaited separately,
// since a single wait for the chooser would miss the overlay.
TEST_F(EntryObjectTest, ServiceListShowsTheOverlayThenSlidesTheChooserUp) {
    auto entry = PaymentRequestManager::create(delegate);
    send(entry, SandboxGateway::merchant());
    // The send has already stored the merchant's own count of 3, taken before anything is added.
    // The clean-up checks in other tests compare against this number.
    EXPECT_EQ(originalSize, 3);
    EXPECT_EQ(merchantSubviews(), 3u) << "nothing is laid on the merchant's view inside the send";

    // The overlay comes first, shown over the whole merchant view.
    ASSERT_TRUE(runUntil([&] { return merchantSubviews() == 4; }));
    auto overlay = overlayOver(merchant->view());
    // Stops here on null, because the lines below dereference the overlay.
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->view()->isHidden());
    EXPECT_EQ(overlay->view()->frame(), merchant->view()->bounds());

    ASSERT_TRUE(runUntil([&] { return chooserShown(); }));
    auto chooserView = paymentViewController->view();
    const double height = merchant->view()->bounds().height();
    EXPECT_TRUE(overlay->view()->isHidden()) << "the overlay ends before the chooser shows";
    EXPECT_EQ(merchant->view()->subviews().back(), chooserView) << "the chooser is topmost";
    // presentationFrame is where the view is drawn during the animation, while frame already holds
    // the target. The tolerance of 1 leaves room for a slide that has just begun.
    EXPECT_NEAR(chooserView->presentationFrame().y(), height, 1) << "starts at the bottom edge";
    EXPECT_EQ(chooserView->frame().y(), height / 2) << "the model value is final at once";
    ASSERT_TRUE(runUntil([&] { return chooserView->presentationFrame() == chooserView->frame(); }, 5s))
        << "the slide-up ends at half the height";
    EXPECT_EQ(chooserView->frame().x(), 0);
    EXPECT_EQ(chooserView->frame().width(), 375);

    // The card schemes merge into one row; the gateway's order is kept.
    EXPECT_EQ(chooserRows(), (std::vector<std::string>{"Credit Card", "Direct Debit", "QuarnPay"}));
    EXPECT_EQ(entry->availableSchemes()->size(), 3u);
    // Both sides are pointers, so this compares identity; two lists with equal contents would
    // fail.
    EXPECT_EQ(paymentViewController->paymentTypes(), entry->availableSchemes()) << "the very list, not a copy";
    EXPECT_NE(platform::viewTreeDescription(window).find("text=\"Direct Debit\""), std::string::npos);
    EXPECT_EQ(delegate->calls(), 0u);
}

// Checks the order after a tap: slide-down, removal of the chooser, report, and only then the
// emptying of the schemes. Emptying them earlier would leave the report without the list it
// chooses from.
TEST_F(EntryObjectTest, RowTapReportsOnceAfterTheSlideDown) {
    StandInPage cardForm("cardInputPage");
    auto entry = PaymentRequestManager::create(delegate);
    send(entry, SandboxGateway::merchant());
    ASSERT_TRUE(runUntil([&] { return chooserInPlace(); }));
    auto chooserView = paymentViewController->view();
    std::size_t schemesDuringReport = 0;
    bool chooserGoneDuringReport = false;
    // Runs while the card form is being made, which is the moment of the report. Both values have
    // to be sampled here, because by the end of the test the list is empty and the chooser is
    // gone. The captured chooserView keeps the view alive for the superview check.
    cardForm.onMade = [&] {
        schemesDuringReport = entry->availableSchemes()->size();
        chooserGoneDuringReport = chooserView->superview() == nullptr;
    };

    ASSERT_TRUE(window->tapView(chooserCell(0))) << "the payer taps Credit Card";
    EXPECT_EQ(cardForm.made, 0) << "nothing is reported before the slide-down ends";
    // The model frame jumps to its final place as soon as the tap is handled, one full chooser
    // height down, although the slide is still being drawn.
    EXPECT_EQ(chooserView->frame().y(), chooserView->bounds().height());
    ASSERT_TRUE(runUntil([&] { return cardForm.made > 0; }, 5s));
    EXPECT_TRUE(chooserGoneDuringReport);
    EXPECT_EQ(schemesDuringReport, 3u) << "the schemes are still there while the choice is reported";
    ASSERT_TRUE(runUntil([&] { return window->topViewController() == cardForm.last; }, 5s)) << "the card form shows";
    expectQuietFor(400ms);  // no second report
    EXPECT_EQ(cardForm.made, 1);
    EXPECT_TRUE(entry->availableSchemes()->empty());
    EXPECT_FALSE(paymentViewController);
    EXPECT_EQ(merchantSubviews(), static_cast<std::size_t>(originalSize)) << platform::viewTreeDescription(window);
    EXPECT_FALSE(entry->token()) << "the card road drops the wallet observer";
    EXPECT_EQ(delegate->calls(), 0u);
    cardForm.last->dismissViewControllerAnimated(false, nullptr);
}

// Leaving through Cancel counts as a failure with its own code, and it clears the same state as a
// choice does: added subviews, observer and schemes.
TEST_F(EntryObjectTest, CancelReportsTheLeavingErrorOnce) {
    auto entry = PaymentRequestManager::create(delegate);
    send(entry, SandboxGateway::merchant());
    ASSERT_TRUE(runUntil([&] { return chooserInPlace(); }));
    std::shared_ptr<platform::Button> cancel;
    // Looks for the button by its title among the chooser's direct subviews, so a new title or
    // deeper nesting ends the test at the assertion below.
    for (const auto& view : paymentViewController->view()->subviews())
        if (auto button = std::dynamic_pointer_cast<platform::Button>(view); button && button->currentTitle() == "Cancel")
            cancel = button;
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(window->tapView(cancel));
    ASSERT_TRUE(runUntil([&] { return delegate->calls() > 0; }, 5s));
    expectQuietFor(400ms);  // no second outcome
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(codes(delegate->failures[0]), "2100-69006/1");
    EXPECT_TRUE(delegate->results.empty());
    EXPECT_TRUE(delegate->allOnMainThread);
    EXPECT_EQ(merchantSubviews(), static_cast<std::size_t>(originalSize));
    EXPECT_FALSE(entry->token());
    EXPECT_TRUE(entry->availableSchemes()->empty());
}

// Card services collapse into one scheme that keeps the service id of whichever came first. With
// CC before CC_AMEX the id left is CC_SGD; in the other order it is CC_SGD_AMEX.
TEST_F(EntryObjectTest, CardSchemesMergeIntoTheFirstOfThem) {
    struct Row {
        const char* what;
        SandboxGateway::Merchant merchant;
        const char* serviceId;
    };
    const Row rows[] = {
        {"CC then CC_AMEX", cardsMerchant(), "CC_SGD"},
        {"CC_AMEX then CC", amexFirstMerchant(), "CC_SGD_AMEX"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto entry = PaymentRequestManager::create(delegate);
        send(entry, row.merchant);
        // One merged row is not the same as one service: the merged list holds a single scheme
        // here, yet the chooser still appears, unlike for the merchants with a single service in
        // the next test.
        ASSERT_TRUE(runUntil([&] { return chooserShown(); })) << "two card services still show the chooser";
        EXPECT_EQ(chooserRows(), std::vector<std::string>{"Credit Card"});
        ASSERT_EQ(entry->availableSchemes()->size(), 1u);
        EXPECT_EQ(entry->availableSchemes()->at(0)->paymtSvcId(), row.serviceId);
        // Ends the payment without a choice, so the next row's send again starts from a view with
        // 3 subviews.
        entry->removeSubview();
        EXPECT_EQ(merchantSubviews(), 3u);
    }
}

// With one service there is nothing to choose, so the matching page opens directly. The overlay
// has still been laid on the view by then and must be removed as after a choice.
TEST_F(EntryObjectTest, ASingleServiceSkipsTheChooser) {
    struct Row {
        const char* what;
        SandboxGateway::Merchant merchant;
        const char* scene;
    };
    const Row rows[] = {
        {"card only", SandboxGateway::cardMerchant(), "cardInputPage"},
        {"direct debit only", debitMerchant(), "directDebitPage"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        StandInPage page(row.scene);
        auto entry = PaymentRequestManager::create(delegate);
        send(entry, row.merchant);
        // The second half rejects the case where both sides of the comparison are null, which
        // would otherwise pass before any page exists.
        ASSERT_TRUE(runUntil([&] { return window->topViewController() == page.last && page.last; }));
        expectQuietFor(400ms);  // no second page, no report
        EXPECT_EQ(page.made, 1);
        EXPECT_FALSE(paymentViewController) << "no chooser was built";
        EXPECT_EQ(merchantSubviews(), static_cast<std::size_t>(originalSize)) << "the hidden overlay is gone too";
        EXPECT_EQ(delegate->calls(), 0u);
        page.last->dismissViewControllerAnimated(false, nullptr);
        // The next row presents its page from the same merchant controller, so this one has to be
        // fully dismissed first.
        ASSERT_TRUE(runUntil([&] { return !merchant->presentedViewController(); }, 5s));
    }
}

// Each row breaks one step of the send and names the code that must come out. Whatever the step,
// the report comes once, on the main thread, after the send has returned.
TEST_F(EntryObjectTest, EveryFailureReachesTheDelegateOnceAfterTheSend) {
    struct Row {
        const char* what;
        std::optional<std::string> apiKey;
        // A function rather than a finished request, so that each request is built when its row
        // runs.
        std::function<std::shared_ptr<PaymentRequest>()> request;
        bool withViewController;
        const char* expected;
        // False for failures found before the service fetch starts, true for those that come out
        // of it.
        bool overlayShown;
    };
    auto good = [] { return EntryObjectTest::requestFor(SandboxGateway::merchant()); };
    // The rows follow the order of the steps: the first six fail on the key, the view controller
    // or the shape of the request, so no overlay appears. From the empty hmac on, the request is
    // well formed and the overlay is up when the failure arrives.
    const Row rows[] = {
        {"empty key identifier", "", good, true, "1000-68001/1", false},
        {"absent key identifier", std::nullopt, good, true, "1000-68001/1", false},
        {"no view controller", "sandbox-merchant", good, false, "2100-68001/1", false},
        {"absent request", "sandbox-merchant", [] { return std::shared_ptr<PaymentRequest>(); }, true,
         "2100-68001/1", false},
        {"request text not an object", "sandbox-merchant",
         [] { return std::make_shared<PaymentRequest>("00", "[1, 2]"); }, true, "2100-68001/1", false},
        {"msg not an object", "sandbox-merchant",
         [] { return std::make_shared<PaymentRequest>("00", R"({"msg": "x"})"); }, true, "2100-68001/1", false},
        {"empty hmac", "sandbox-merchant",
         [] { return std::make_shared<PaymentRequest>("", R"({"msg": {"merchantTxnRef": "M"}})"); }, true,
         "2100-69004/1", true},
        {"wrong hmac", "sandbox-merchant",
         [] { return std::make_shared<PaymentRequest>("00", R"({"msg": {"merchantTxnRef": "M"}})"); }, true,
         "2100-69022/1", true},
        {"empty service list", "sandbox-scenario:empty-service-list",
         [] { return EntryObjectTest::requestFor(SandboxGateway::scenario("empty-service-list")); }, true,
         "2100-69021/1", true},
        {"nothing the chooser can show", "sandbox-scenario:unsupported-services",
         [] { return EntryObjectTest::requestFor(SandboxGateway::scenario("unsupported-services")); }, true,
         "2100-69021/1", true},
        {"gateway error status", "sandbox-scenario:status-500",
         [] { return EntryObjectTest::requestFor(SandboxGateway::scenario("status-500")); }, true,
         "2100-69022/1", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto entry = PaymentRequestManager::create(delegate);
        // A marker no send in this table would store: with the merchant it stores 3, without a
        // view controller 0. If 7 is still there afterwards, the send ended before storing
        // anything.
        originalSize = 7;
        entry->setViewController(nullptr);
        // The delegate is shared by all rows, so its record is reset for each one. sendReturned
        // stays false for the whole call below and turns true right after it, which separates
        // reports made inside the send from later ones.
        delegate->failures.clear();
        delegate->allAfterSendReturned = true;
        sendReturned = false;
        entry->sendPaymentRequest(row.apiKey, row.request(), row.withViewController ? merchant : nullptr);
        sendReturned = true;
        EXPECT_EQ(delegate->calls(), 0u) << "nothing is reported inside the send";
        // The overlay is present only between the send and the report, so a count taken at the end
        // would miss it. The highest count seen while polling keeps the trace: 4 if the overlay
        // came, 3 if not.
        std::size_t mostSubviews = merchantSubviews();
        ASSERT_TRUE(runUntil([&] {
            mostSubviews = std::max(mostSubviews, merchantSubviews());
            return delegate->calls() > 0;
        }));
        expectQuietFor(200ms);  // no second outcome
        ASSERT_EQ(delegate->failures.size(), 1u);
        EXPECT_EQ(codes(delegate->failures[0]), row.expected);
        EXPECT_TRUE(delegate->allOnMainThread);
        EXPECT_TRUE(delegate->allAfterSendReturned);
        // The overlay shows while the services are fetched; the ending takes it away again.
        EXPECT_EQ(mostSubviews, row.overlayShown ? 4u : 3u);
        EXPECT_EQ(merchantSubviews(), 3u) << "the merchant's view is as it was";
        // rfind with position 0 tests for a prefix: "1000-68001/1" matches, while a "2100" code
        // doesn't.
        if (std::string(row.expected).rfind("1000", 0) == 0) {
            EXPECT_EQ(originalSize, 7) << "the key check comes before the view controller is stored";
            EXPECT_FALSE(entry->viewController());
        } else if (!row.withViewController) {
            // The missing view controller was stored and counted as zero subviews, so the marker 7
            // is gone. This shows that the key check had already passed.
            EXPECT_EQ(originalSize, 0);
        }
        EXPECT_TRUE(entry->token()) << "request failures keep the wallet observer";
        entry->removeSubview();
    }
}

// The reachability probe has to fail before the payment manager is asked for a session, so the
// session data must be the same before and after.
TEST_F(EntryObjectTest, OfflineEndsBeforeAnyPaymentIsOpened) {
    // The .invalid domain is reserved and doesn't resolve, which gives an offline result without
    // touching the machine's network.
    Settings::shared().probeHost = "no-such-host.invalid";
    auto before = PaymentManager::sharedInstance()->sessionData();
    auto entry = PaymentRequestManager::create(delegate);
    send(entry, SandboxGateway::merchant());
    ASSERT_TRUE(runUntil([&] { return delegate->calls() > 0; }));
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(codes(delegate->failures[0]), "2100-69001/1");
    EXPECT_EQ(PaymentManager::sharedInstance()->sessionData(), before) << "no session was opened";
}

// Without a delegate, a report is dropped whole: it neither cleans up nor drops the observer. That
// leaves the payment intact for a delegate set later.
TEST_F(EntryObjectTest, WithoutADelegateNothingHappens) {
    auto entry = PaymentRequestManager::create();
    entry->sendPaymentRequest("", requestFor(SandboxGateway::merchant()), merchant);
    expectQuietFor(200ms);  // the failed send reports to nobody and leaves nothing behind
    // The chooser's cancel without a delegate removes nothing and keeps the observer.
    send(entry, SandboxGateway::merchant());
    ASSERT_TRUE(runUntil([&] { return chooserShown(); }));
    // Taken as a snapshot, because what matters is that the report changes nothing, not how many
    // views are up.
    auto subviews = merchantSubviews();
    entry->onPaymentSchemeFetched(ErrorCodeHandler::generateErrorCode("2100", "1", "9006"));
    EXPECT_EQ(merchantSubviews(), subviews);
    EXPECT_TRUE(entry->token());
    // A delegate set afterwards hears the next report.
    entry->setPaymentDelegate(delegate);
    entry->onPaymentSchemeFetched(ErrorCodeHandler::generateErrorCode("2100", "1", "9006"));
    ASSERT_TRUE(runUntil([&] { return delegate->calls() > 0; }));
    EXPECT_EQ(merchantSubviews(), static_cast<std::size_t>(originalSize));
}

// Covers the three argument combinations in turn on one entry object. An error wins over a result
// and arrives later through the queue; a result alone arrives inside the call; two nulls report
// nothing but still drop the observer.
TEST_F(EntryObjectTest, ResultExitsReportOneOutcome) {
    auto entry = PaymentRequestManager::create(delegate);
    // No send runs in this test, so the view controller and the count it would have stored are set
    // by hand.
    entry->setViewController(merchant);
    originalSize = 3;
    auto result = std::make_shared<DebitCreditResponse>("h", "{}", "k");
    auto failure = ErrorCodeHandler::generateErrorCode("2300", "1", "9041");

    entry->onPaymentResult(result, failure);
    EXPECT_EQ(delegate->calls(), 0u) << "failures are queued";
    ASSERT_TRUE(runUntil([&] { return delegate->calls() > 0; }, 5s));
    ASSERT_EQ(delegate->failures.size(), 1u) << "with both, only the error goes";
    EXPECT_TRUE(delegate->results.empty());

    entry->onPaymentResult(result, nullptr);
    ASSERT_EQ(delegate->results.size(), 1u) << "a result is handed over at once";
    EXPECT_EQ(delegate->results[0], result);

    entry->onPaymentResult(nullptr, nullptr);
    expectQuietFor(100ms);  // nothing comes
    // The two calls are the failure from the first exit and the result from the second; the third
    // added none.
    EXPECT_EQ(delegate->calls(), 2u) << "neither: nothing";
    EXPECT_FALSE(entry->token());
}

// Clean-up must cope with a stored count that doesn't fit the view, both too high and too low.
TEST_F(EntryObjectTest, CleanUpByCount) {
    auto entry = PaymentRequestManager::create(delegate);
    entry->setViewController(merchant);
    // Three subviews against a count of 5 gives a difference below zero, which must mean that
    // nothing is removed.
    originalSize = 5;  // more than the view holds
    // A null entry shows that emptying the list doesn't depend on its items.
    entry->availableSchemes()->push_back(nullptr);
    // This chooser was not laid on the merchant's view, so it has to be released even when there
    // is no subview to remove.
    paymentViewController = std::make_shared<PaymentModalViewController>();
    entry->removeSubview();
    EXPECT_EQ(merchantSubviews(), 3u);
    EXPECT_FALSE(paymentViewController);
    EXPECT_TRUE(entry->availableSchemes()->empty());

    // By count alone, two of the three views would look like additions. Removal therefore can't
    // rest on the number only.
    originalSize = 1;
    entry->removeSubview();
    EXPECT_EQ(merchantSubviews(), 3u) << "the merchant's own views stay, whatever the count";
}

TEST_F(EntryObjectTest, WalletObserverComesBackForTheNextPayment) {
    auto entry = PaymentRequestManager::create(delegate);
    auto center = platform::NotificationCenter::defaultCenter();
    // Counted after create, so it includes this object's own observer, and the exit below must
    // lower it by exactly one. Comparing with a base leaves room for other registrations in the
    // shared center.
    const auto registered = center->observerCount();
    entry->onPaymentResult(nullptr, nullptr);  // an exit drops the observer
    EXPECT_FALSE(entry->token());
    EXPECT_EQ(center->observerCount(), registered - 1);

    send(entry, SandboxGateway::merchant());
    EXPECT_TRUE(entry->token()) << "a new payment registers it again";
    // A wallet outcome reaches only the entry object whose hand-off it answers (the QR wallet tests deliver
    // real ones): one that answers no hand-off of this object is not for it.
    center->postNotificationName("on-qrpayment-received", nullptr,
                                 nlohmann::ordered_json{{"response", {{"txn_Status", "00000"}}}});
    EXPECT_EQ(delegate->calls(), 0u);
    EXPECT_TRUE(entry->token()) << "the observer stays for the payment's own hand-off";
    ASSERT_TRUE(runUntil([&] { return chooserShown(); }));
    entry->removeSubview();
}

// Shows who owns the entry object over time: first the wallet observer, then the card form, then
// nobody. The merchant may drop its reference straight after sending.
TEST_F(EntryObjectTest, TheObserverKeepsTheEntryObjectAlive) {
    std::weak_ptr<PaymentRequestManager> weak;
    {
        auto entry = PaymentRequestManager::create(delegate);
        weak = entry;
        send(entry, SandboxGateway::merchant());
    }
    ASSERT_TRUE(runUntil([&] { return chooserInPlace(); })) << "the payment goes on without the merchant's reference";
    ASSERT_TRUE(weak.lock());
    ASSERT_TRUE(window->tapView(chooserCell(0)));
    // The card road drops the observer; the card form holds the entry object until the form leaves.
    std::shared_ptr<platform::NavigationController> cardPage;
    // Waits for the presentation to finish as well, so that the Back button is tapped on a page
    // that has settled.
    ASSERT_TRUE(runUntil([&] {
        cardPage = std::dynamic_pointer_cast<platform::NavigationController>(merchant->presentedViewController());
        return cardPage && !cardPage->isBeingPresented();
    }, 5s));
    EXPECT_TRUE(runUntil([&] { return !weak.lock()->token(); }, 5s));
    ASSERT_TRUE(window->tapView(cardPage->navigationBar()->backButton()));
    // The local reference would keep the page alive, and with it the entry object, so the weak
    // pointer could not expire.
    cardPage.reset();
    ASSERT_TRUE(runUntil([&] { return weak.expired(); }, 5s)) << "then nothing holds the entry object";
}

// The expected lines are checked as well as the secrets: an empty capture would pass the checks
// for absence without proving anything.
TEST_F(EntryObjectTest, LogLinesKeepSecretsOut) {
    LogCapture log;
    auto entry = PaymentRequestManager::create(delegate);
    auto m = SandboxGateway::merchant();
    // A distinctive reference, so that a search of the log can't match it by chance.
    auto request = requestFor(m, "SECRET-REF-77");
    send(entry, m, request);
    ASSERT_TRUE(runUntil([&] { return chooserShown(); }));
    EXPECT_TRUE(log.contains("sendPaymentRequest"));
    EXPECT_TRUE(log.contains("[PaymentRequestManager] Payment Request Sent"));
    EXPECT_TRUE(log.contains("[PaymentRequestManager] show payment page dialog"));
    // Five is the merchant's 3 views plus the hidden overlay and the chooser.
    EXPECT_TRUE(log.contains("viewController size = 5"));
    EXPECT_FALSE(log.mentions(*request->hmac()));
    EXPECT_FALSE(log.mentions("SECRET-REF-77"));
    EXPECT_FALSE(log.mentions(m.keyId));
    entry->removeSubview();
}

// Repeats the layout checks on three window sizes, each with a fresh window and merchant, so that
// no position can depend on one fixed screen.
TEST_F(EntryObjectTest, TheChooserAndTheOverlayFitTheMerchantsView) {
    for (const platform::Size size : {platform::Size{375, 667}, platform::Size{375, 812}, platform::Size{1280, 800}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, size.width, size.height));
        merchant = std::make_shared<MerchantScreen>();
        window->setRootViewController(merchant);
        window->makeKeyAndVisible();
        auto entry = PaymentRequestManager::create(delegate);
        send(entry, SandboxGateway::merchant());
        ASSERT_TRUE(runUntil([&] { return merchantSubviews() == 4; }));
        EXPECT_EQ(merchant->view()->subviews().back()->frame(), platform::Rect(0, 0, size.width, size.height))
            << "the overlay covers the whole view";
        ASSERT_TRUE(runUntil([&] { return chooserInPlace(); }));
        auto chooserView = paymentViewController->view();
        // The sheet is as tall as the merchant's view but starts halfway down, so its lower half
        // lies off screen. For a height of 812 it starts at 406 and reaches to 1218.
        EXPECT_EQ(chooserView->frame(), platform::Rect(0, size.height / 2, size.width, size.height));
        auto table = paymentViewController->containerViewController()->tableView();
        EXPECT_EQ(table->frame().width(), size.width);
        EXPECT_EQ(chooserCell(0)->frame().width(), size.width) << "rows span the chooser";
        EXPECT_LE(chooserView->frame().y() + table->superview()->frame().maxY(), size.height)
            << "the rows lie on screen";
        // Subview frames are settled by layout, so any pending pass is run before they are read.
        chooserView->layoutIfNeeded();
        // The shade is a child of the sheet, so its frame is relative to the sheet's top. At
        // height 812 the sheet starts at 406 and the shade at -406, which puts it at 0 in the
        // merchant's view, ending where the sheet begins.
        EXPECT_EQ(chooserView->subviews().front()->frame(), platform::Rect(0, -size.height / 2, size.width, size.height / 2))
            << "the shade covers the merchant's view from its top down to the sheet";

        ASSERT_TRUE(window->tapView(chooserCell(1)));
        EXPECT_GE(chooserView->frame().y(), size.height) << "the slide-down ends below the window";
        // Asked right after the tap, without waiting for the slide, at a point just above the
        // window's bottom edge that the sheet covered before.
        EXPECT_FALSE(window->tapAtPoint({size.width / 2, size.height - 1})) << "nothing of it is left to tap";
        entry->removeSubview();
        // The local chooserView keeps the view alive after the clean-up, so the end of its
        // animation can still be observed.
        ASSERT_TRUE(runUntil([&] { return chooserView->presentationFrame() == chooserView->frame(); }, 5s))
            << "the slide-down ends";
    }
}

// Two set-ups, one with a delegate and one without, must give exactly two equal lines. The capture
// is opened first because the line is written during create.
TEST_F(EntryObjectTest, EverySetUpWritesTheVersionLineToTheSystemLog) {
    SystemLogCapture systemLog;
    auto first = PaymentRequestManager::create(delegate);
    auto second = PaymentRequestManager::create();
    EXPECT_EQ(systemLog.lines(), std::vector<std::string>(2, "[OBRIX SDK] << Production 9.0.0 9)>>"));
}

// Only debug builds check (other builds would run the call off the main thread), so only they have it.
#ifndef NDEBUG
TEST(EntryObjectDeathTest, ItsOperationsElsewhereStopDebugBuildsNamingThem) {
    // This style runs the test binary again for the child process instead of continuing from a
    // plain fork, which is unreliable once a process has several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* operation;
        std::function<void(PaymentRequestManager&)> call;
    };
    // The arguments can be null or dummies because the thread check has to stop the call before
    // they matter. handleOpenURL is static, so its row ignores the entry object.
    const Row rows[] = {
        {"sendPaymentRequest", [](PaymentRequestManager& entry) { entry.sendPaymentRequest("key", nullptr, nullptr); }},
        {"onPaymentResult", [](PaymentRequestManager& entry) { entry.onPaymentResult(nullptr, nullptr); }},
        {"removeSubview", [](PaymentRequestManager& entry) { entry.removeSubview(); }},
        {"handleOpenURL", [](PaymentRequestManager&) { PaymentRequestManager::handleOpenURL("shop://payment/result"); }},
    };
    auto entry = PaymentRequestManager::create();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.operation);
        // The thread starts inside the child process, which must die with a message naming the
        // operation. Matching that text matters, since a death for another reason would otherwise
        // pass. The join lets the call run to its end; destroying a joinable std::thread would
        // itself terminate the process.
        EXPECT_DEATH(std::thread([&] { row.call(*entry); }).join(),
                     std::string("Main thread only: .*") + row.operation + ".* ran on another thread");
    }
}
#endif

}  // namespace
}  // namespace obrix::test
