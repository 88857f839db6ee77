/*
 * Takes DebitViewController through direct debit payments against a sandbox gateway, with a
 * scripted payer clicking in its web view, and checks what the page reports, logs, sends and
 * leaves behind. Apart from the configuration test, the tests present the page over the fixture's
 * root controller, bring it to an end by a signed result, a refusal, a failed load, a closed alert
 * or Back, and read the outcome from a recording delegate. Waiting runs through the main queue, so
 * callbacks can arrive while a test waits. Settings, the device orientation and the gateway's
 * record of requests are shared state, which loops over several rows must reset between payments.
 * Pages are often held by a weak pointer, so that the test itself does not keep alive what it
 * expects to be released.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>

#include <glib.h>

#include <obrix/Model/Messages/Response/DebitCreditResponse.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Color.h>
#include <obrix/Platform/UI/Window.h>
#include <obrix/Util/Settings.h>

#include "Controllers/DebitViewController.h"
#include "support/DirectDebitTestSupport.h"
#include "Controllers/ObrixMainScenes.h"
#include "support/ThreeDSecureTestSupport.h"
#include "support/WebPageTest.h"
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/Web/UserContentController.h"
#include "Platform/Web/WebsiteDataStore.h"
#include "Util/FrameworkBundle.h"
#include "Util/LeakAvoider.h"
#include "support/LogCapture.h"
#include "support/TestTime.h"
#include "support/RawServer.h"
#include "support/SecretWatch.h"
#include "support/SignedResult.h"
#include "support/SystemLogCapture.h"
#include "support/WebTestSupport.h"

namespace obrix {
namespace {

using namespace std::chrono_literals;
using namespace platform;
using nlohmann::json;
using test::BankAccounts;
using test::SandboxGateway;
using test::WebPayer;

// Joins response code and action code with a slash, so Back reads as "2200-69006/1". A missing
// code becomes "(none)" and a null error "(no error)", so a wrong outcome shows up as a readable
// mismatch instead of a null dereference.
std::string codes(const std::shared_ptr<QUARNError>& error) {
    return error ? error->responseCode().value_or("(none)") + "/" + error->actionCode().value_or("(none)") : "(no error)";
}

// The entry object's place: records each report and whether the page's screens were gone by then.
class ReportingEntry : public PaymentModalViewDelegate {
public:
    // For kind "fetched" the result is null by construction, as that callback carries no response.
    // For "result" both pointers are stored as they came, and the tests check which one is set.
    struct Report {
        std::string kind;
        std::shared_ptr<PaymentResponse> result;
        std::shared_ptr<QUARNError> error;
        // Sampled inside the callback. Read later, the presenter would have lost its screens in
        // either case, and a report sent before the dismissal could no longer be told from one
        // sent after it.
        bool afterDismissal;
    };
    // Reports pile up in order of arrival across payments, so a test that pays more than once
    // clears them before each one.
    std::vector<Report> reports;
    // The controller the page is presented over. Both reporting callbacks dereference it without a
    // check, so it must be set before a page can report.
    std::shared_ptr<ViewController> presenter;

    // A scheme selection leaves no trace in the reports, so the counts below cover fetched and
    // result callbacks alone.
    void onPaymentSelected(std::shared_ptr<PaymentScheme>) override {}
    void onPaymentSchemeFetched(std::shared_ptr<QUARNError> error) override {
        reports.push_back({"fetched", nullptr, std::move(error), !presenter->presentedViewController()});
    }
    void onPaymentResult(std::shared_ptr<PaymentResponse> result, std::shared_ptr<QUARNError> error) override {
        reports.push_back({"result", std::move(result), std::move(error), !presenter->presentedViewController()});
    }
};

// Takes the page by const reference, so it compiles only while the height can be read from a const
// page.
double statusBarHeightOf(const DebitViewController& page) { return page.statusBarHeight(); }

// Fixture of the direct debit tests. The window, the root controller and the gateway come from
// WebPageTest; this class adds the recording delegate and the helpers that present the page and
// wait for its report.
class DebitViewControllerTest : public test::WebPageTest {
protected:
    static void SetUpTestSuite() {
        WebPageTest::SetUpTestSuite();
        // The scenes must be registered before present() looks up the storyboard "ObrixMain" by
        // name; once for the suite is enough.
        registerObrixMainScenes();
    }
    void SetUp() override {
        // The base set-up goes first because root_ is handed to the entry a few lines below.
        WebPageTest::SetUp();
        // The page's network check goes to this host. Loopback lets it pass without an outside
        // network; the "no network" row swaps in a name that cannot be resolved and gets
        // 2200-69001/1.
        Settings::shared().probeHost = "127.0.0.1";
        entry_ = std::make_shared<ReportingEntry>();
        entry_->presenter = root_;
    }
    void TearDown() override {
        // A test that stopped at a failed assertion may leave its page on screen. It is dismissed
        // first, because a page that is still presented would keep its web process running and
        // fail the check at the end.
        dismissPresented();
        // The orientation belongs to the shared device, not to the test, so a landscape left
        // behind would carry over into the next one.
        Device::currentDevice()->setOrientation(DeviceOrientationPortrait);
        entry_.reset();
        WebPageTest::TearDown();
        // Every page's web process ends with its test.
        EXPECT_TRUE(test::webEngineProcessesEnd()) << "web engine processes left: " << test::webEngineProcessCount();
    }

    // The scene as the entry object makes it, with the page's two values set and presented over the root.
    std::shared_ptr<DebitViewController> present(std::optional<std::string> txnRand) {
        auto storyboard = Storyboard::storyboardWithName("ObrixMain", frameworkClassBundle());
        // The scene's identifier yields a navigation controller with the page as its top
        // controller. Either cast failing gives null, which callers catch with their assertion on
        // the page.
        auto navigation = std::dynamic_pointer_cast<NavigationController>(
            storyboard->instantiateViewControllerWithIdentifier("directDebitPage"));
        if (!navigation) return nullptr;
        auto page = std::dynamic_pointer_cast<DebitViewController>(navigation->topViewController());
        if (!page) return nullptr;
        // Delegate and value go in before the presentation, since the page's checks and its start
        // request follow from coming on screen. A nullopt value is passed on as it is and ends the
        // page with 2200-68001/1.
        page->setModalViewDelegate(entry_);
        page->setTxnRand(std::move(txnRand));
        navigation->setModalPresentationStyle(ModalPresentationStyleFullScreen);
        bool shown = false;
        root_->presentViewController(navigation, true, [&] { shown = true; });
        // Runs the main queue until the presentation's completion has been called. After five
        // seconds without it the caller gets null and not a half-presented page.
        if (!MainQueue::runUntil([&] { return shown; }, 5s)) return nullptr;
        return page;
    }

    // Waits for at least the given count, so a report left over from an earlier payment would end
    // the wait at once. The result is false when the bound passes first.
    bool waitForReports(std::size_t count, std::chrono::milliseconds bound = 30s) {
        return MainQueue::runUntil([&] { return entry_->reports.size() >= count; }, bound);
    }
    // Waits for the one report and checks it came after the dismissal, with the container gone.
    void expectOneReportAfterDismissal(const std::weak_ptr<DebitViewController>& page) {
        // A fatal assertion here leaves this helper but not the test that called it. Callers that
        // must stop as well wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(waitForReports(1));
        test::expectQuietFor(300ms, [&] { return entry_->reports.size() > 1; });  // no second report
        ASSERT_EQ(entry_->reports.size(), 1u);
        EXPECT_TRUE(entry_->reports[0].afterDismissal);
        EXPECT_FALSE(root_->presentedViewController());
        // The page may already have been released, and then there is nothing left to check. If it
        // is still alive, it must at least have let go of its web view container.
        if (auto alive = page.lock()) { EXPECT_FALSE(alive->webViewContainer()); }
    }

    // A fresh payment's page once its start page has loaded, then showing the page of the given origin.
    std::shared_ptr<DebitViewController> presentShowing(const std::string& html, const std::string& address) {
        auto page = present(openTransaction());
        // Waits for the start page before replacing it; a start load still under way could
        // otherwise land on top of the test's own page.
        if (!page || !WebPayer(page->webView()).showsPath("/GW2/debit/init")) return nullptr;
        // The address serves as the document's base URL and so gives the page its origin, which
        // decides whether its script messages count as the gateway's.
        page->webView()->loadHTMLString(html, URL::URLWithString(address));
        return page;
    }

    std::string openTransaction(const std::string& ref = "ORDER-DD") {
        // The returned value is what present() hands to the page as its txnRand. The reference
        // comes back inside the signed answer as merchantTxnRef.
        return test::openDebitTransaction(*gateway_, SandboxGateway::merchant(), ref);
    }

    // Made anew for each test, so reports do not carry over from one test to the next.
    std::shared_ptr<ReportingEntry> entry_;
};

// The loading overlays (a view holding only a spinner) laid on a page's view.
std::size_t overlaysIn(const std::shared_ptr<View>& view) {
    std::size_t count = 0;
    for (const auto& subview : view->subviews()) {
        const auto& inner = subview->subviews();
        // Only direct subviews are looked at, and only those whose single child is a spinner. A
        // view with a spinner beside a label, or one nested deeper, is not counted.
        if (inner.size() == 1 && std::dynamic_pointer_cast<ActivityIndicatorView>(inner[0])) ++count;
    }
    return count;
}

// One full payment per test account. The approved account must end with a signed result and no
// error, the two refused ones with an error and no result; the requests, the log and the clean-up
// are checked the same way for all three.
TEST_F(DebitViewControllerTest, TheBanksPagesEndInTheSignedResultOrTheBanksCodes) {
    struct Row {
        const char* what;
        const char* account;
        const char* failure;  // nothing: approved
    } rows[] = {{"approved account", BankAccounts::approved, nullptr},
                {"insufficient funds", BankAccounts::insufficientFunds, "SBX-DD51/2"},
                {"closed account", BankAccounts::closed, "SBX-DD14/1"}};
    const auto merchant = SandboxGateway::merchant();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        entry_->reports.clear();
        // Both captures live for one row, so a line logged by an earlier account cannot satisfy or
        // spoil the checks of the next.
        test::LogCapture logs;
        test::SystemLogCapture systemLog;
        const std::string txnRand = openTransaction("ORDER-DD-1");
        ASSERT_FALSE(txnRand.empty());
        std::weak_ptr<DebitViewController> weakPage;
        // Held beyond the page's life on purpose of the check at the end: the scripts must be gone
        // from the controller even though the controller itself still exists.
        std::shared_ptr<UserContentController> contentController;
        {
            // The strong pointer lives only in this block. Once the block ends, whether weakPage
            // expires depends on what the application code still holds.
            auto page = present(txnRand);
            ASSERT_TRUE(page);
            weakPage = page;
            contentController = page->webConfig()->userContentController();
            ASSERT_TRUE(page->webView());
            WebPayer payer(page->webView());
            ASSERT_TRUE(payer.chooseAccount(row.account));
            // The "transfer" form of the bank's frame submitted into the parent window.
            ASSERT_TRUE(payer.showsPath("/sandbox/debit/login"));
            ASSERT_TRUE(payer.click("authorize"));
            ASSERT_TRUE(payer.showsPath("/sandbox/debit/authorize"));
            // The body onload handler ran twice: once by the engine, once by the page at the finish.
            EXPECT_TRUE(payer.waitFor("document.getElementById('onloadRuns').textContent === '2'", 10s));
            // Each load lays its overlay anew; the one before goes rather than pile up hidden.
            EXPECT_LE(overlaysIn(page->view()), 1u) << viewTreeDescription(page->view());
            ASSERT_TRUE(payer.click("pay"));
        }
        expectOneReportAfterDismissal(weakPage);
        const auto& report = entry_->reports[0];
        EXPECT_EQ(report.kind, "result");
        if (!row.failure) {
            EXPECT_FALSE(report.error);
            json txn;
            // The helper's fatal failures would return from the helper alone. Stopping here keeps
            // the lines below from reading fields of a txn that was never filled.
            ASSERT_NO_FATAL_FAILURE(test::expectSignedResult(report.result, merchant, txn, &logs));
            EXPECT_EQ(txn["msg"]["respMsg"], "Approved (direct debit)");
            EXPECT_EQ(txn["msg"]["txnRand"], txnRand);
            EXPECT_EQ(txn["msg"]["merchantTxnRef"], "ORDER-DD-1");
        } else {
            EXPECT_FALSE(report.result);
            EXPECT_EQ(codes(report.error), row.failure);
            // The first eight characters are the response code without the action code:
            // "SBX-DD51/2" gives "SBX-DD51".
            EXPECT_TRUE(logs.contains("[DebitViewController] stageRespCode : " + std::string(row.failure).substr(0, 8)));
        }
        // What the gateway saw: the start request as built, window.open handing back the current window, the
        // bank's authentication page reached without a credential.
        const json init = gateway_->lastReceived("debitInit");
        EXPECT_EQ(init["method"], "POST");
        // The start request is a POST whose values all travel in the query. The body stays empty,
        // although the content type is that of a form.
        EXPECT_EQ(init["query"], "txnRand=" + txnRand + "&paymentMode=DD");
        EXPECT_EQ(init["contentType"], "application/x-www-form-urlencoded");
        EXPECT_EQ(init["bodyLength"], 0);
        EXPECT_EQ(gateway_->lastReceived("debitLogin")["account"], row.account);
        EXPECT_EQ(gateway_->lastReceived("debitAuthorize")["opened"], "current");
        EXPECT_EQ(gateway_->lastReceived("debitAuthorize")["credential"], false);
        // The server-trust challenge's line went to the system log, with the number of certificates it got.
        bool counted = false;
        // A prefix test: rfind with position 0 can match only at the start of the line. The line
        // with count 0 is left out, so a challenge that brought no certificates does not pass.
        for (const auto& line : systemLog.lines())
            counted = counted || (line.rfind("certificate count: ", 0) == 0 && line != "certificate count: 0");
        EXPECT_TRUE(counted);
        for (const char* line :
             {"[DebitViewController] loadHTML", "[DebitViewController] didStartProvisionalNavigation",
              "[DebitViewController] didCommitNavigation", "[DebitViewController] didFinishNavigation",
              "[DebitViewController] WKNavigationActionPolicy  : decidePolicyForNavigationAction",
              "[DebitViewController] Navigation type : Form Submitted", "[DebitViewController] Navigation type : Other",
              "[DebitViewController] WKNavigationResponsePolicy : decidePolicyForNavigationResponse",
              "[DebitViewController] userContentController", "[DebitViewController] Name : onReceivedData",
              "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -"})
            EXPECT_TRUE(logs.contains(line)) << line;
        for (const auto& line : logs.lines())
            EXPECT_EQ(line.second.find(txnRand), std::string::npos) << "the transaction value stays out of the log: " << line.second;
        // Once it has ended, nothing holds the page, and its user scripts are gone.
        MainQueue::runUntil([&] { return weakPage.expired(); }, 5s);
        // The wait before this only gives pending callbacks up to five seconds to finish. This
        // check is the one that fails when something still holds the page.
        EXPECT_TRUE(weakPage.expired());
        EXPECT_TRUE(contentController->userScripts().empty());
        EXPECT_TRUE(test::webEngineProcessesEnd());
    }
}


// A whole direct debit in the bank's pages: no line of the logger or the system log holds the transaction
// value, the bank account, the merchant's reference, the key identifier or the gateway's signed answer.
TEST_F(DebitViewControllerTest, NoLogLineOfADirectDebitHoldsItsSecrets) {
    const auto merchant = SandboxGateway::merchant();
    // Created before the transaction is opened, so lines written while opening it are watched as
    // well.
    test::SecretWatch watch;
    // A reference found nowhere else in this test, so a hit in the log can be traced to the
    // merchant's reference.
    const std::string txnRand = openTransaction("REDACT-DD-4417");
    ASSERT_FALSE(txnRand.empty());
    std::weak_ptr<DebitViewController> weakPage;
    {
        auto page = present(txnRand);
        ASSERT_TRUE(page);
        weakPage = page;
        ASSERT_TRUE(page->webView());
        WebPayer payer(page->webView());
        ASSERT_TRUE(payer.chooseAccount(BankAccounts::approved));
        ASSERT_TRUE(payer.showsPath("/sandbox/debit/login"));
        ASSERT_TRUE(payer.click("authorize"));
        ASSERT_TRUE(payer.showsPath("/sandbox/debit/authorize"));
        ASSERT_TRUE(payer.click("pay"));
    }
    expectOneReportAfterDismissal(weakPage);
    auto result = std::dynamic_pointer_cast<DebitCreditResponse>(entry_->reports.at(0).result);
    ASSERT_TRUE(result);
    // The raw answer is dereferenced below as one of the watched values, so it must be present.
    ASSERT_TRUE(result->txnRes());
    watch.expectNoneOf({txnRand, BankAccounts::approved, "REDACT-DD-4417", merchant.keyId, merchant.secret,
                        result->hmac().value_or(""), *result->txnRes()});
    EXPECT_TRUE(test::webEngineProcessesEnd());
}

// The bar's Back, tapped as a payer would once the bar takes taps again.
::testing::AssertionResult tapBack(const std::shared_ptr<Window>& window, const std::shared_ptr<DebitViewController>& page) {
    // A page that has been dismissed may be in no navigation controller any more. The tap then
    // fails with a message instead of dereferencing null; the page pointer itself must not be
    // null.
    auto navigation = page->navigationController();
    if (!navigation) return ::testing::AssertionFailure() << "the page is in no navigation controller";
    return test::tapBarBack(window, navigation->navigationBar(), nullptr);
}

// Each row starts on the gateway's start page and may navigate freely, but must not end the
// payment: the shared ending expects no report so far and then leaves with Back, which gives
// 2200-69006/1.
TEST_F(DebitViewControllerTest, FormsAndNewWindowsStayInThePagesOwnWebView) {
    struct Row {
        const char* what;
        // A fatal assertion inside these steps ends the steps only. The row still goes on to Back
        // and the checks after it.
        std::function<void(const WebPayer&, const test::LogCapture&)> steps;
    } rows[] = {
        {"a form of the frame under another name submits into the frame, not the top window",
         [](const WebPayer& payer, const test::LogCapture&) {
             ASSERT_TRUE(payer.click("help", "bankFrame"));
             EXPECT_TRUE(payer.waitFor("document.getElementById('bankFrame').contentWindow.location.pathname === "
                                       "'/sandbox/debit/help'"));
             // The top window still shows the start page, which proves that the help form went
             // into the frame and did not replace the whole page.
             EXPECT_EQ(payer.evaluate("location.pathname"), json("/GW2/debit/init"));
         }},
        {"a top-level form named transfer that aims at a new window submits into its own window",
         [](const WebPayer& payer, const test::LogCapture& logs) {
             ASSERT_TRUE(payer.click("topHelp"));
             ASSERT_TRUE(payer.showsPath("/sandbox/debit/help"));
             EXPECT_EQ(payer.evaluate("document.getElementById('helpFrom').textContent"), json("top"));
             // Without this line the engine was never asked for a new window, so the form's target
             // had changed before it was submitted. The link in the next row takes the other way,
             // through the delegate.
             EXPECT_FALSE(logs.contains("[DebitViewController] createWebViewWithConfiguration"));
         }},
        {"a link to a new window loads into the page's web view",
         [](const WebPayer& payer, const test::LogCapture& logs) {
             ASSERT_TRUE(payer.chooseAccount(BankAccounts::approved));
             ASSERT_TRUE(payer.showsPath("/sandbox/debit/login"));
             ASSERT_TRUE(payer.click("terms"));
             ASSERT_TRUE(payer.showsPath("/sandbox/debit/terms"));
             // A link with a new window as its target does reach the delegate. The page loads the
             // address into its own web view, so the payer object created at the start keeps
             // working.
             EXPECT_TRUE(logs.contains("[DebitViewController] createWebViewWithConfiguration"));
             EXPECT_TRUE(logs.contains("[DebitViewController] Navigation type : Link activated"));
             ASSERT_TRUE(payer.click("accept"));
             ASSERT_TRUE(payer.showsPath("/sandbox/debit/authorize"));
             EXPECT_TRUE(logs.contains("[DebitViewController] didReceiveServerRedirectForProvisionalNavigation"));
             // The gateway records how the authorisation page was reached: "terms" for this road,
             // "current" when window.open handed back the page's own window.
             EXPECT_EQ(gateway_->lastReceived("debitAuthorize")["opened"], "terms");
         }},
        {"window.open loads into the page's web view and hands back the current window",
         [this](const WebPayer& payer, const test::LogCapture& logs) {
             ASSERT_TRUE(payer.chooseAccount(BankAccounts::approved));
             ASSERT_TRUE(payer.showsPath("/sandbox/debit/login"));
             ASSERT_TRUE(payer.click("authorize"));
             ASSERT_TRUE(payer.showsPath("/sandbox/debit/authorize"));
             EXPECT_EQ(gateway_->lastReceived("debitAuthorize")["opened"], "current");
             // The script injected at document start replaces window.open, so the call is dealt
             // with inside the page and the delegate is not asked for a new web view.
             EXPECT_FALSE(logs.contains("[DebitViewController] createWebViewWithConfiguration"));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        entry_->reports.clear();
        test::LogCapture logs;
        std::weak_ptr<DebitViewController> weakPage;
        {
            auto page = present(openTransaction());
            ASSERT_TRUE(page);
            weakPage = page;
            WebPayer payer(page->webView());
            ASSERT_TRUE(payer.showsPath("/GW2/debit/init"));
            row.steps(payer, logs);
            // Checked before the tap, so that the one report expected afterwards can only come
            // from Back.
            EXPECT_TRUE(entry_->reports.empty());
            ASSERT_TRUE(tapBack(window_, page));
        }
        expectOneReportAfterDismissal(weakPage);
        EXPECT_EQ(entry_->reports[0].kind, "fetched");
        EXPECT_EQ(codes(entry_->reports[0].error), "2200-69006/1");
    }
}

// The value goes into the query without percent-encoding. For "a&b=c" the query reads
// "txnRand=a&b=c&paymentMode=DD"; an encoder would have sent "a%26b%3Dc" and changed what the
// gateway receives.
TEST_F(DebitViewControllerTest, TheStartRequestCarriesTheValueUnencoded) {
    struct Row {
        const char* what;
        const char* txnRand;
        const char* query;
    } rows[] = {{"an empty value is sent", "", "txnRand=&paymentMode=DD"},
                {"& and = go in as they are", "a&b=c", "txnRand=a&b=c&paymentMode=DD"},
                {"a value the bank does not know", "0123456789abcdef", "txnRand=0123456789abcdef&paymentMode=DD"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        entry_->reports.clear();
        // Forgets the requests of the row before, so lastReceived cannot answer with an older
        // start request.
        gateway_->resetInspection();
        // Wrapped in a string so that the optional holds a value even for the first row. An empty
        // value is sent to the gateway, while a missing one stops the page with its own error.
        auto page = present(std::string(row.txnRand));
        ASSERT_TRUE(page);
        WebPayer payer(page->webView());
        // The bank's error page shows; the payer can only go Back.
        ASSERT_TRUE(payer.waitFor("!!document.getElementById('bankError')"));
        const json init = gateway_->lastReceived("debitInit");
        EXPECT_EQ(init["query"], row.query);
        EXPECT_EQ(init["method"], "POST");
        EXPECT_EQ(init["bodyLength"], 0);
        EXPECT_EQ(init["contentType"], "application/x-www-form-urlencoded");
        EXPECT_EQ(init["values"]["paymentMode"], "DD");
        EXPECT_EQ(init["values"]["txnRand"], row.txnRand);
        // The bank's error page is an ordinary page to the controller: it loads, nothing is
        // reported, and the payment stays open until the payer goes Back.
        EXPECT_TRUE(entry_->reports.empty());
        ASSERT_TRUE(tapBack(window_, page));
        std::weak_ptr<DebitViewController> weakPage = page;
        // Lets go of the test's own reference before waiting, so the helper sees the page as the
        // application leaves it.
        page.reset();
        expectOneReportAfterDismissal(weakPage);
        EXPECT_EQ(codes(entry_->reports[0].error), "2200-69006/1");
    }
}

// Four ways to fail before the payer can do anything. A missing value and a missing network have
// their own codes; a refused connection and a rejected certificate share 2200-69031/1, the code of
// a failed load.
TEST_F(DebitViewControllerTest, ChecksAndFailedLoadsEndThePageWithTheirErrors) {
    // Declared outside the loop because the last row's setting refers to it; the server has to be
    // running while that row loads its page.
    SandboxGateway badCertificate({"--cert-fault", "self-signed"});
    struct Row {
        const char* what;
        bool withTxnRand;
        std::function<void(Settings&)> setting;
        const char* codes;
    } rows[] = {
        {"no transaction value", false, nullptr, "2200-68001/1"},
        {"no network", true, [](Settings& s) { s.probeHost = "no-such-host.invalid"; }, "2200-69001/1"},
        {"a refused connection", true,
         [](Settings& s) { s.gatewayWebHost = "127.0.0.1:" + std::to_string(test::closedPort()); }, "2200-69031/1"},
        {"a certificate no authority issued", true,
         [&](Settings& s) { s.gatewayWebHost = badCertificate.host(); }, "2200-69031/1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        entry_->reports.clear();
        test::LogCapture logs;
        const std::string txnRand = openTransaction();
        // Applied after the transaction was opened, so the broken setting meets the page and not
        // the preparation of the payment.
        if (row.setting) row.setting(Settings::shared());
        // The page can fail quickly, so only a weak pointer is kept and present()'s result may be
        // gone by the next line.
        std::weak_ptr<DebitViewController> weakPage = present(row.withTxnRand ? std::optional(txnRand) : std::nullopt);
        // Fails only if the page is gone and no report came either. A page that has already ended
        // with its report is a valid outcome here.
        ASSERT_FALSE(weakPage.expired() && entry_->reports.empty());
        expectOneReportAfterDismissal(weakPage);
        EXPECT_EQ(entry_->reports[0].kind, "fetched");
        EXPECT_EQ(codes(entry_->reports[0].error), row.codes);
        MainQueue::runUntil([&] { return weakPage.expired(); }, 5s);
        EXPECT_TRUE(weakPage.expired());
        // Points the shared settings back at the working gateway for the next row. The probe host
        // is then set by hand, as in SetUp.
        gateway_->applyTo(Settings::shared());
        Settings::shared().probeHost = "127.0.0.1";
    }
}

// A server that takes the connection and never says a word: the load times out, and the failure ends the page
// once, after its dismissal, with nothing of the page left.
TEST_F(DebitViewControllerTest, ASilentServerEndsThePageWithTheLoadFailure) {
    test::RawServer::Options options;
    options.silent = true;
    test::RawServer silent(options);
    struct Row {
        const char* what;
        bool startPageSilent;  // else a later page of the bank's road goes to the silent server
    } rows[] = {{"the start page", true}, {"a page the bank's page goes to", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        entry_->reports.clear();
        test::LogCapture logs;
        const std::string txnRand = openTransaction();
        // Shortens the page's load timeout to one second for both rows, so the failure comes well
        // within the wait for the report.
        Settings::shared().pageTimeoutSeconds = 1;
        if (row.startPageSilent) Settings::shared().gatewayWebHost = silent.host();
        // The baseline for the check after the end: presenting and dismissing must leave the
        // merchant's view with as many subviews as before.
        const std::size_t subviews = root_->view()->subviews().size();
        // One silent server serves both rows and its count runs on, so a new connection is
        // recognised by comparing with the count before the row.
        const int connectionsBefore = silent.connections();
        std::weak_ptr<DebitViewController> weakPage;
        std::weak_ptr<WebView> weakWebView;
        {
            auto page = present(txnRand);
            ASSERT_TRUE(page);
            weakPage = page;
            weakWebView = page->webView();
            if (!row.startPageSilent) {
                WebPayer payer(page->webView());
                ASSERT_TRUE(payer.showsPath("/GW2/debit/init"));
                // The start page loads from the working gateway first, then this script sends the
                // page on to the silent server. The trailing "true" is the script's value, in
                // place of the assigned address.
                payer.evaluate("location.href = 'https://" + silent.host() + "/bank/next'; true");
            }
            // Makes sure that the load got as far as the server, so the failure that follows is
            // one of waiting for an answer and not of connecting.
            ASSERT_TRUE(MainQueue::runUntil([&] { return silent.connections() > connectionsBefore; }, 30s));
        }
        ASSERT_NO_FATAL_FAILURE(expectOneReportAfterDismissal(weakPage));
        EXPECT_EQ(entry_->reports[0].kind, "fetched");
        EXPECT_EQ(codes(entry_->reports[0].error), "2200-69031/1");
        // -1001 is the URL loading code for a timeout. The report carries the general load failure
        // code, so only the log tells a timeout from other failed loads.
        EXPECT_TRUE(logs.mentions("Code=-1001"));
        EXPECT_EQ(root_->view()->subviews().size(), subviews) << "the merchant's view is back at its size";
        MainQueue::runUntil([&] { return weakPage.expired() && weakWebView.expired(); }, 5s);
        EXPECT_TRUE(weakPage.expired()) << "the page outlived its payment";
        EXPECT_TRUE(weakWebView.expired()) << "the web view outlived its payment";
        EXPECT_TRUE(test::webEngineProcessesEnd());
        gateway_->applyTo(Settings::shared());
    }
}

// A form of the gateway's page posts to another host of the gateway, whose certificate only the extra CA file
// vouches for: the post is never sent again as a GET without its body; the load fails visibly instead.
TEST_F(DebitViewControllerTest, APostToAnotherHostTrustedThroughTheCAFileIsNeverResentAsAGet) {
    test::RawServer::Options options;
    options.answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 22\r\nConnection: close\r\n\r\n"
                     "<html><p>paid</p></html>";
    // The second server shows the gateway's own certificate and key, so trusting it depends on the
    // same CA file as the gateway itself.
    options.certificateFile = gateway_->stateDir() + "/server.pem";
    options.keyFile = gateway_->stateDir() + "/server-key.pem";
    test::RawServer otherHost(options);
    const std::string action = "https://localhost:" + otherHost.host().substr(otherHost.host().rfind(':') + 1) + "/pay";
    std::weak_ptr<DebitViewController> weakPage;
    {
        // The page submits its form as soon as its script runs, so no click is needed. The hidden
        // field is there to show whether the body arrives.
        auto page = presentShowing("<html><head></head><body><form id='f' method='POST' action='" + action +
                                       "'><input type='hidden' name='password' value='123456'></form>"
                                       "<script>document.getElementById('f').submit();</script></body></html>",
                                   "https://" + Settings::shared().gatewayWebHost + "/bank");
        ASSERT_TRUE(page);
        weakPage = page;
        // Ends on either permitted outcome: the failed load was reported, or the other host
        // received a request.
        ASSERT_TRUE(MainQueue::runUntil([&] { return !entry_->reports.empty() || !otherHost.requests().empty(); }, 30s));
    }
    // The post is not sent again as a GET.
    test::expectQuietFor(1s, [&] {
        for (const auto& request : otherHost.requests())
            if (request.rfind("GET ", 0) == 0) return true;
        return false;
    });
    for (const auto& request : otherHost.requests()) {
        // Position 0 would mean that the request starts with "GET ". The message quotes the
        // request line alone, up to the first carriage return.
        EXPECT_NE(request.rfind("GET ", 0), 0u) << "the post came again as a GET: " << request.substr(0, request.find('\r'));
        if (request.rfind("POST ", 0) == 0) {
            // The blank line ends the headers, so finding the field right after it shows that the
            // body came along with the POST.
            EXPECT_NE(request.find("\r\n\r\npassword=123456"), std::string::npos) << "the post lost its body";
            EXPECT_NE(request.find("application/x-www-form-urlencoded"), std::string::npos);
        }
    }
    bool posted = false;
    for (const auto& request : otherHost.requests()) posted = posted || request.rfind("POST ", 0) == 0;
    // Both outcomes are accepted. If no POST arrived, the load must have failed with a report; if
    // one did, the payment is still open and the payer leaves with Back.
    if (!posted) {
        // Not sent again: the failed load ends the page.
        ASSERT_NO_FATAL_FAILURE(expectOneReportAfterDismissal(weakPage));
        EXPECT_EQ(codes(entry_->reports[0].error), "2200-69031/1");
    } else {
        ASSERT_TRUE(tapBack(window_, weakPage.lock()));
        ASSERT_TRUE(waitForReports(1));
    }
}

// Only the gateway's own pages end the payment: a result page of another origin is ignored with one line
// naming that origin, and the payer still leaves with Back, once.
TEST_F(DebitViewControllerTest, AResultFromAnotherOriginIsIgnored) {
    // An origin is made of scheme, host and port. The port is the gateway's own, with 443 as the
    // https default when none is given, so the host name alone makes this origin a foreign one.
    const std::string otherOrigin =
        "https://localhost:" + std::to_string(hostPort(Settings::shared().gatewayWebHost).value_or(443));
    test::LogCapture logs;
    std::weak_ptr<DebitViewController> weakPage;
    {
        // The form carries the name and fields that the injected script looks for, so a message
        // does reach the page. What has to stop it is the check of the origin, not a missing form.
        auto page = presentShowing(
            "<html><head></head><body><form name='quarnResult'><input name='hmac' value='forged'>"
            "<input name='txnResp' value='forged'><input name='KeyId' value='forged'></form></body></html>",
            otherOrigin + "/bank/result?ref=1");
        ASSERT_TRUE(page);
        weakPage = page;
        const std::string ignored = "[DebitViewController] Ignored a script message from " + otherOrigin;
        // A report also ends the wait, so a wrongly accepted result fails the checks below at once
        // and not after thirty seconds.
        ASSERT_TRUE(MainQueue::runUntil([&] { return logs.contains(ignored) || !entry_->reports.empty(); }, 30s));
        test::expectQuietFor(300ms, [&] { return !entry_->reports.empty(); });  // no report comes
        EXPECT_TRUE(entry_->reports.empty());
        EXPECT_TRUE(logs.contains(ignored));
        ASSERT_TRUE(tapBack(window_, page));
    }
    ASSERT_NO_FATAL_FAILURE(expectOneReportAfterDismissal(weakPage));
    EXPECT_EQ(codes(entry_->reports[0].error), "2200-69006/1");
}

// Cancelling a load fails it too, but this failure must not end the payment: the overlay goes, the
// bar works again and the same page carries on to a signed result.
TEST_F(DebitViewControllerTest, ACancelledLoadReportsNothingAndThePageGoesOn) {
    test::LogCapture logs;
    std::weak_ptr<DebitViewController> weakPage;
    {
        auto page = present(openTransaction());
        ASSERT_TRUE(page);
        weakPage = page;
        WebPayer payer(page->webView());
        ASSERT_TRUE(payer.chooseAccount(BankAccounts::approved));
        ASSERT_TRUE(payer.showsPath("/sandbox/debit/login"));
        // The balance page is slow; the payer stops its load before it comes.
        ASSERT_TRUE(payer.click("balance"));
        // Waits for the load and its visible overlay together. Pressing stop before the load has
        // begun would leave nothing to cancel.
        ASSERT_TRUE(MainQueue::runUntil([&] {
            return page->webView()->isLoading() && page->loadingView() && !page->loadingView()->view()->isHidden();
        }, 5s));
        // While it loads, its overlay covers the page and the bar takes no taps, in light grey.
        ASSERT_TRUE(page->loadingView());
        EXPECT_FALSE(page->loadingView()->view()->isHidden());
        auto bar = page->navigationController()->navigationBar();
        EXPECT_FALSE(bar->isUserInteractionEnabled());
        EXPECT_EQ(*bar->tintColor(), *Color::lightGrayColor());
        // The click runs as a script in the page, so the overlay that keeps taps away does not
        // hinder it.
        ASSERT_TRUE(payer.click("stop"));
        ASSERT_TRUE(MainQueue::runUntil(
            [&] { return logs.mentions("[DebitViewController] didFailProvisionalNavigation - error : "); }, 10s));
        // -999 is the URL loading code for a cancelled request, which sets this failure apart from
        // those that end the page.
        EXPECT_TRUE(logs.mentions("Code=-999"));
        test::expectQuietFor(300ms, [&] { return !entry_->reports.empty(); });  // no report comes
        EXPECT_TRUE(entry_->reports.empty());
        EXPECT_TRUE(MainQueue::runUntil([&] { return !page->loadingView(); }, 5s));
        EXPECT_TRUE(bar->isUserInteractionEnabled());
        EXPECT_EQ(*bar->tintColor(), *Color::blueColor());
        ASSERT_TRUE(payer.click("authorize"));
        ASSERT_TRUE(payer.showsPath("/sandbox/debit/authorize"));
        ASSERT_TRUE(payer.click("pay"));
    }
    expectOneReportAfterDismissal(weakPage);
    EXPECT_EQ(entry_->reports[0].kind, "result");
    // The cast succeeds only for the direct debit response type, so an error or an empty result
    // after the cancelled load would fail here.
    EXPECT_TRUE(std::dynamic_pointer_cast<DebitCreditResponse>(entry_->reports[0].result));
}

TEST_F(DebitViewControllerTest, ClosingTheResultAlertEndsThePage) {
    std::weak_ptr<DebitViewController> weakPage;
    {
        auto page = present(openTransaction());
        ASSERT_TRUE(page);
        weakPage = page;
        ASSERT_TRUE(WebPayer(page->webView()).showsPath("/GW2/debit/init"));
        // Kept alive here so that its superview can still be asked for after the page has dropped
        // its own pointer.
        auto container = page->webViewContainer();
        ASSERT_TRUE(container);
        // The web view container is taken away before the alert is answered, but the payment is
        // reported only once the alert has been closed.
        page->showResultDialog("Direct debit", "The bank has answered.");
        EXPECT_FALSE(page->webViewContainer());
        EXPECT_FALSE(container->superview());
        std::shared_ptr<AlertController> alert;
        ASSERT_TRUE(MainQueue::runUntil(
            [&] {
                alert = std::dynamic_pointer_cast<AlertController>(window_->topViewController());
                // Being on top is not enough: the alert may still be animating in. The test taps
                // its button only after it has fully appeared.
                return alert && alert->appearanceState() == AppearanceState::Appeared;
            },
            5s));
        EXPECT_EQ(alert->title(), "Direct debit");
        ASSERT_EQ(alert->actionButtons().size(), 1u);
        EXPECT_TRUE(entry_->reports.empty());
        ASSERT_TRUE(window_->tapView(alert->actionButtons()[0]));
    }
    expectOneReportAfterDismissal(weakPage);
    EXPECT_EQ(entry_->reports[0].kind, "result");
    // The response code is that of a failed load, but the action code is 2 where a failed load has
    // 1, and the report comes as a result and not as fetched.
    EXPECT_EQ(codes(entry_->reports[0].error), "2200-69031/2");
}

// Two payments run in the same process with the same account. Anything the first one left behind
// would show in the requests of the second.
TEST_F(DebitViewControllerTest, NoCookieOrStorageOfTheBankReachesTheNextPayment) {
    for (int payment = 1; payment <= 2; ++payment) {
        SCOPED_TRACE("payment " + std::to_string(payment));
        entry_->reports.clear();
        // Without this the second round could read the login request of the first and pass on its
        // cookie.
        gateway_->resetInspection();
        std::weak_ptr<DebitViewController> weakPage;
        {
            auto page = present(openTransaction());
            ASSERT_TRUE(page);
            weakPage = page;
            // A store that is not persistent keeps cookies and page storage in memory, which is
            // what separates one payment from the next.
            EXPECT_FALSE(page->webConfig()->websiteDataStore()->isPersistent());
            WebPayer payer(page->webView());
            ASSERT_TRUE(payer.payWith(BankAccounts::approved));
        }
        expectOneReportAfterDismissal(weakPage);
        // The start page saw no cookie; within the payment the bank's cookie came back; no stored visit of an
        // earlier payment was found.
        EXPECT_TRUE(gateway_->lastReceived("debitInit")["cookie"].is_null());
        const json login = gateway_->lastReceived("debitLogin");
        // A cookie must be seen at the login, or the test would also pass with cookies switched
        // off altogether.
        ASSERT_TRUE(login["cookie"].is_string());
        EXPECT_NE(login["cookie"].get<std::string>().find("sbxBankSession="), std::string::npos);
        EXPECT_EQ(login["storageSeen"], "");
    }
    // Nothing of the bank's pages went to disk under the application's data folder.
    const std::filesystem::path folder = WebsiteDataStore::applicationDataFolder();
    // The folder may not exist at all, which counts as zero files.
    std::size_t files = 0;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) ++files;
    EXPECT_EQ(files, 0u) << folder;
}

TEST_F(DebitViewControllerTest, AnOrientationChangeSizesTheWebViewOnlyWhileThePageIsOnScreen) {
    test::LogCapture logs;
    auto page = present(openTransaction());
    ASSERT_TRUE(page);
    ASSERT_TRUE(WebPayer(page->webView()).showsPath("/GW2/debit/init"));
    // Pinned to the page's view.
    EXPECT_EQ(page->webView()->frame(), page->view()->bounds());
    auto container = page->webViewContainer();
    // An odd size that differs from the window's, so a web view of 603 by 311 can only have taken
    // it from its container when the orientation changed.
    container->setFrame(Rect(0, 0, 603, 311));
    Device::currentDevice()->setOrientation(DeviceOrientationLandscapeLeft);
    EXPECT_EQ(page->webView()->frame(), Rect(0, 0, 603, 311));
    EXPECT_TRUE(logs.contains("orientation Change"));
    // A new size of the window: the web view takes the page's bounds once the step has run.
    window_->transitionToSize(Size{667, 375});
    ASSERT_TRUE(MainQueue::runUntil([&] { return logs.contains("viewWillTransitionToSize"); }, 5s));
    // The size change gives the web view the page's bounds again and undoes the odd container size
    // set above.
    EXPECT_EQ(page->webView()->frame(), page->view()->bounds());
    logs.clear();
    window_->transitionToSize(Size{375, 667});
    ASSERT_TRUE(MainQueue::runUntil([&] { return logs.contains("viewWillTransitionToSize"); }, test::scaled(5s)))
        << "the step of the size change back runs";

    ASSERT_TRUE(tapBack(window_, page));
    ASSERT_TRUE(waitForReports(1));
    // The test still holds the page after it has left the screen, so its web view can be compared
    // before and after further orientation changes.
    const Rect before = page->webView()->frame();
    logs.clear();
    // The device stands in landscape left, so both calls are real changes. A page still listening
    // would log them and resize its web view.
    Device::currentDevice()->setOrientation(DeviceOrientationPortrait);
    Device::currentDevice()->setOrientation(DeviceOrientationLandscapeRight);
    EXPECT_EQ(page->webView()->frame(), before);
    EXPECT_FALSE(logs.contains("orientation Change"));
    EXPECT_EQ(statusBarHeightOf(*page), 0);
}

TEST_F(DebitViewControllerTest, ComingOnScreenAgainSendsTheStartRequestAgain) {
    // Starts the gateway's count afresh, so the numbers 1 and 2 below belong to this page alone.
    gateway_->resetInspection();
    auto page = present(openTransaction());
    ASSERT_TRUE(page);
    WebPayer payer(page->webView());
    ASSERT_TRUE(payer.showsPath("/GW2/debit/init"));
    EXPECT_EQ(gateway_->lastReceived("debitInit")["count"], 1);
    auto cover = std::make_shared<ViewController>();
    // A full-screen cover takes the page off screen, so dismissing it makes the page appear a
    // second time.
    cover->setModalPresentationStyle(ModalPresentationStyleFullScreen);
    bool shown = false, gone = false;
    page->presentViewController(cover, false, [&] { shown = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return shown; }, 5s));
    cover->dismissViewControllerAnimated(false, [&] { gone = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return gone; }, 5s));
    // The start request hangs on appearing, not on loading the view, so each appearance sends it.
    // Anything that covers the page fully during a payment therefore takes the payer back to the
    // start page.
    ASSERT_TRUE(MainQueue::runUntil([&] { return gateway_->lastReceived("debitInit")["count"] == 2; }, 10s));
    ASSERT_TRUE(payer.showsPath("/GW2/debit/init"));
    // Going off screen under a cover is not an end of the payment and must not be reported as one.
    EXPECT_TRUE(entry_->reports.empty());
    ASSERT_TRUE(tapBack(window_, page));
    ASSERT_TRUE(waitForReports(1));
}


TEST_F(DebitViewControllerTest, TheConfigurationIsMadeOnceWithItsHandlerAndFourScriptsInOrder) {
    auto storyboard = Storyboard::storyboardWithName("ObrixMain", frameworkClassBundle());
    auto navigation =
        std::dynamic_pointer_cast<NavigationController>(storyboard->instantiateViewControllerWithIdentifier("directDebitPage"));
    ASSERT_TRUE(navigation);
    auto page = std::dynamic_pointer_cast<DebitViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    // Asked for before the view has loaded. The second call must return the same object, because
    // making another configuration would register the handler and the scripts anew.
    auto config = page->getWebConfig();
    EXPECT_EQ(page->getWebConfig(), config);
    EXPECT_TRUE(config->preferences()->javaScriptEnabled());
    EXPECT_TRUE(config->preferences()->javaScriptCanOpenWindowsAutomatically());
    auto controller = config->userContentController();
    // A content controller holds its message handlers strongly. The proxy stands between it and
    // the page, so that page, web view, configuration and handler do not form a cycle.
    auto proxy = std::dynamic_pointer_cast<LeakAvoider>(controller->scriptMessageHandlerForName("onReceivedData"));
    ASSERT_TRUE(proxy);
    EXPECT_EQ(std::dynamic_pointer_cast<DebitViewController>(proxy->scriptDelegate()), page);
    const auto& scripts = controller->userScripts();
    ASSERT_EQ(scripts.size(), 4u);
    // The order and time of injection matter: window.open has to be replaced at document start,
    // before a page script can call it, while the meta and form scripts need a document that has
    // been parsed.
    struct Expected {
        const char* begins;
        UserScriptInjectionTime time;
    } expected[] = {{"", UserScriptInjectionTimeAtDocumentEnd},
                    {"var meta = document.createElement('meta');", UserScriptInjectionTimeAtDocumentEnd},
                    {"window.open = function(open)", UserScriptInjectionTimeAtDocumentStart},
                    {"var formsCollection = document.getElementsByTagName('form');", UserScriptInjectionTimeAtDocumentEnd}};
    // The first script is the page's own text from getUserScript(), so it is compared whole. A
    // missing value becomes "?" and fails the comparison.
    EXPECT_EQ(scripts[0]->source(), page->getUserScript().value_or("?"));
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        SCOPED_TRACE("script " + std::to_string(i + 1));
        EXPECT_EQ(scripts[i]->source().rfind(expected[i].begins, 0), 0u);
        EXPECT_EQ(scripts[i]->injectionTime(), expected[i].time);
        // The bank's pages also run inside a frame, so the scripts must be injected there and not
        // just in the top document.
        EXPECT_FALSE(scripts[i]->isForMainFrameOnly());
    }
    // Once the view has loaded: the store keeps nothing, and the web view is laid out by its pinned edges.
    page->loadViewIfNeeded();
    EXPECT_FALSE(config->websiteDataStore()->isPersistent());
    ASSERT_TRUE(page->webView());
    EXPECT_EQ(page->webView()->superview(), page->view());
    // With this on, the old frame would be turned into constraints that compete with the four
    // pinned edges.
    EXPECT_FALSE(page->webView()->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(LayoutConstraint::constraintsAffecting(page->webView().get()).size(), 4u);
    EXPECT_EQ(page->webView()->frame(), page->view()->bounds());
    EXPECT_EQ(page->webView()->navigationDelegate(), page);
    EXPECT_EQ(page->webView()->uiDelegate(), page);
    EXPECT_TRUE(page->webViewContainer());
    // Released, the page takes its scripts out of the content controller.
    std::weak_ptr<DebitViewController> weakPage = page;
    page.reset();
    // The navigation controller holds the page in its stack, so it has to go as well. The
    // configuration, the content controller and the proxy are still held here, so the page expires
    // only if none of them owns it.
    navigation.reset();
    EXPECT_TRUE(weakPage.expired());
    EXPECT_TRUE(controller->userScripts().empty());
}

TEST_F(DebitViewControllerTest, TheOnloadCallAtEachFinishLogsItsValueOrItsErrorWithoutTheQuery) {
    test::LogCapture logs;
    auto page = present(openTransaction());
    ASSERT_TRUE(page);
    WebPayer payer(page->webView());
    ASSERT_TRUE(payer.showsPath("/GW2/debit/init"));
    // The start page has no onload handler.
    ASSERT_TRUE(MainQueue::runUntil([&] { return logs.mentions("[DebitViewController] Error "); }, 10s));
    // Calling a handler that does not exist raises a TypeError in the page, which the finish logs
    // without ending the payment.
    EXPECT_TRUE(logs.mentions("TypeError"));
    // The colon directly after the path shows that the query, which holds the transaction value,
    // was cut off before the address was logged.
    EXPECT_TRUE(logs.mentions("/GW2/debit/init: "));
    ASSERT_TRUE(payer.chooseAccount(BankAccounts::approved));
    ASSERT_TRUE(payer.click("authorize"));
    ASSERT_TRUE(payer.showsPath("/sandbox/debit/authorize"));
    // The authorisation page's handler gives no value.
    ASSERT_TRUE(MainQueue::runUntil([&] { return logs.contains("(null)"); }, 10s));
    EXPECT_TRUE(logs.contains("[DebitViewController] URL : " + gateway_->url("/sandbox/debit/authorize")));
    ASSERT_TRUE(tapBack(window_, page));
    ASSERT_TRUE(waitForReports(1));
}


// What the page's onload handler gives back is page text: only its kind reaches the log.
TEST_F(DebitViewControllerTest, TheOnloadCallLogsOnlyTheKindOfItsValue) {
    // Shaped like a query with a transaction value and an account, 43 characters long, so the
    // first row expects the line "text of 43 characters".
    const std::string secret = "?txnRand=SBX-RAND-7731&account=SBX-ACC-0001";
    struct Row {
        const char* what;
        std::string handler;  // the body's onload attribute
        std::string line;
    } rows[] = {
        {"text", "return " + json(secret).dump(), "text of " + std::to_string(secret.size()) + " characters"},
        {"a number", "return 7731", "number"},
        {"an object", "return {account: 'SBX-ACC-0001'}", "object"},
        {"nothing", "return undefined", "(null)"},
    };
    auto page = present(openTransaction());
    ASSERT_TRUE(page);
    WebPayer payer(page->webView());
    ASSERT_TRUE(payer.showsPath("/GW2/debit/init"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh capture for each row, as all rows share one page and an earlier line could
        // otherwise satisfy the wait.
        test::LogCapture logs;
        std::string attribute;
        // The handler goes into an attribute in double quotes, so each quote in it becomes
        // "&quot;". The engine turns it back, and the handler runs with its string literal intact.
        for (char c : row.handler) attribute += c == '"' ? std::string("&quot;") : std::string(1, c);
        page->webView()->loadHTMLString("<html><head></head><body onload=\"" + attribute + "\"><p>bank</p></body></html>",
                                        URL::URLWithString("https://" + Settings::shared().gatewayWebHost + "/bank"));
        ASSERT_TRUE(MainQueue::runUntil([&] { return logs.contains(row.line); }, 10s))
            << ::testing::PrintToString(logs.lines());
        // Nor does a later line hold the value.
        test::expectQuietFor(200ms, [&] { return logs.mentions("SBX-RAND-7731") || logs.mentions("SBX-ACC-0001"); });
        EXPECT_FALSE(logs.mentions("SBX-RAND-7731"));
        EXPECT_FALSE(logs.mentions("SBX-ACC-0001"));
    }
    ASSERT_TRUE(tapBack(window_, page));
    ASSERT_TRUE(waitForReports(1));
}

// Neither event ends the payment. The page stays presented without a report, and the payer can
// still leave with Back.
TEST_F(DebitViewControllerTest, ACommittedFailureOrAnEndedWebProcessIsOnlyLogged) {
    struct Row {
        const char* what;
        std::function<void(const WebPayer&)> cause;
        const char* line;
    } rows[] = {
        {"a page whose connection breaks off after it began to show",
         [](const WebPayer& payer) {
             ASSERT_TRUE(payer.chooseAccount(BankAccounts::approved));
             ASSERT_TRUE(payer.showsPath("/sandbox/debit/login"));
             // This page has begun to show before its connection breaks off, so the failure
             // arrives through didFailNavigation and not through the provisional callback that
             // ends the page.
             ASSERT_TRUE(payer.click("statement"));
         },
         "[DebitViewController] didFailNavigation "},
        {"the web content process ends",
         [](const WebPayer&) {
             // Linux keeps only the first 15 characters of a process name, so the last letter of
             // WebKitWebProcess is missing here.
             auto pids = test::webEngineProcessIds("WebKitWebProces");
             ASSERT_FALSE(pids.empty());
             // SIGKILL cannot be caught, so the process is gone at once and the page learns of it
             // through its delegate.
             for (pid_t pid : pids) kill(pid, SIGKILL);
         },
         "[DebitViewController] webViewWebContentProcessDidTerminate"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        entry_->reports.clear();
        test::LogCapture logs;
        auto page = present(openTransaction());
        ASSERT_TRUE(page);
        WebPayer payer(page->webView());
        ASSERT_TRUE(payer.showsPath("/GW2/debit/init"));
        row.cause(payer);
        ASSERT_TRUE(MainQueue::runUntil([&] { return logs.mentions(row.line); }, 20s));
        test::expectQuietFor(500ms, [&] { return !entry_->reports.empty(); });  // no report comes
        EXPECT_TRUE(entry_->reports.empty());
        // The root still presents the page's navigation controller, so the page has not dismissed
        // itself silently.
        EXPECT_EQ(page->navigationController()->presentingViewController(), root_);
        ASSERT_TRUE(tapBack(window_, page));
        std::weak_ptr<DebitViewController> weakPage = page;
        page.reset();
        expectOneReportAfterDismissal(weakPage);
        EXPECT_EQ(codes(entry_->reports[0].error), "2200-69006/1");
    }
}

}  // namespace
}  // namespace obrix
