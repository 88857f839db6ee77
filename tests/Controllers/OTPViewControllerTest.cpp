/*
 * Drives OTPViewController in a live web view and checks what its modal delegate is told, what it
 * logs, and how it leaves its overlay, its bar and its memory. Each test builds a page, hands it a
 * recording delegate, presents it from root_ and turns the main queue until a condition holds or a
 * time bound passes. A page given ACS data sends the redirect request to the gateway host in
 * Settings::shared() when it appears; a page given none loads nothing, which leaves the test free
 * to load its own HTML. Tests that change those settings do so before they build the page.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include <glib.h>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Model/Messages/Response/DebitCreditResponse.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Color.h>
#include <obrix/Platform/UI/Window.h>
#include <obrix/Util/Settings.h>

#include "Controllers/ObrixMainScenes.h"
#include "Controllers/ScriptMessageDecision.h"
#include "Controllers/OTPViewController.h"
#include "support/ThreeDSecureTestSupport.h"
#include "support/WebPageTest.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Util/FrameworkBundle.h"
#include "Util/LeakAvoider.h"
#include "support/LogCapture.h"
#include "support/TestTime.h"
#include "support/RawServer.h"
#include "support/SignedResult.h"
#include "support/WebTestSupport.h"

namespace obrix {
namespace {

using namespace std::chrono_literals;
using namespace platform;
using nlohmann::json;
using test::RecordingModalDelegate;
using test::SandboxGateway;
using test::middleOf;
using test::pageHolds;
using test::typePassword;

// The page with a bar of its own, standing in for the navigation controller's.
class BarredOTPPage : public OTPViewController {
public:
    // Public so that a test can read the bar's tint and whether it takes taps; it starts enabled,
    // and the page disables it for the length of a load.
    std::shared_ptr<View> bar = std::make_shared<View>(Rect(0, 0, 375, 44));

protected:
    // These pages are presented without a navigation controller, so this override is what gives
    // the page a bar to lock and release.
    std::shared_ptr<View> navigationBar() const override { return bar; }
};

// The scenes are registered before the lookup by identifier, and again on each call. The result is
// null if the scene yields some other class, since the cast is a dynamic one.
std::shared_ptr<OTPViewController> pageFromStoryboard() {
    registerObrixMainScenes();
    auto storyboard = Storyboard::storyboardWithName("ObrixMain", frameworkClassBundle());
    return std::dynamic_pointer_cast<OTPViewController>(
        storyboard->instantiateViewControllerWithIdentifier("OTPViewController"));
}

// The storyboard builds the plain controller, so the subclass is made by hand and a view loader
// does the scene's part: it sets the root view and the container that the page expects to find.
std::shared_ptr<BarredOTPPage> barredPage() {
    auto page = std::make_shared<BarredOTPPage>();
    page->setViewLoader([](ViewController& controller) {
        // The cast needs no check because this loader is only ever attached to the BarredOTPPage
        // made above.
        auto& otp = static_cast<OTPViewController&>(controller);
        auto root = std::make_shared<View>(Rect(0, 0, 375, 667));
        auto container = std::make_shared<View>(Rect(0, 0, 375, 667));
        root->addSubview(container);
        otp.setView(root);
        otp.setWebViewContainer(container);
    });
    return page;
}

using test::middleOf;
using test::pageHolds;
using test::typePassword;

// A content world has its own script globals and message handlers. Using the controller's own name
// constant puts the tests' scripts in the world where the controller listens; under any other name
// they would not find its handler.
std::shared_ptr<ContentWorld> pageScriptWorld() { return ContentWorld::worldWithName(kPageScriptWorldName); }

// An empty page at the gateway web host's origin in the page's web view.
bool showGatewayPage(const std::shared_ptr<OTPViewController>& page) {
    const std::string address = "https://" + Settings::shared().gatewayWebHost + "/GW2/page";
    page->webView()->loadHTMLString("<html><head></head><body></body></html>", URL::URLWithString(address));
    // Both conditions are needed: the document shown before this one may already be complete, and
    // the new address may be in place before the document has finished. Dumping the address as
    // JSON turns it into a quoted JavaScript literal.
    return pageHolds(page->webView(),
                     "location.href === " + json(address).dump() + " && document.readyState === 'complete'");
}

// Has the script run where the page script runs, at the end of the gateway's next page, as the page script does.
void postFromPageScript(const std::shared_ptr<OTPViewController>& page, const std::string& script) {
    // User scripts run in documents loaded after they are added, so this must be called before
    // showGatewayPage. The https check keeps the script from posting in a blank document, and the
    // "true" limits it to the main frame.
    page->getWebConfig()->userContentController()->addUserScript(std::make_shared<UserScript>(
        "if (location.protocol === 'https:') { " + script + " }", UserScriptInjectionTimeAtDocumentEnd, true,
        pageScriptWorld()));
}

class OTPViewControllerTest : public test::WebPageTest {
protected:
    // The delegate is set before presenting so that no report can come ahead of it. A failed
    // ASSERT here returns from this helper only: the failure is recorded, but the calling test
    // carries on.
    void present(const std::shared_ptr<OTPViewController>& page) {
        page->setModalViewDelegate(delegate_);
        bool shown = false;
        root_->presentViewController(page, false, [&] { shown = true; });
        ASSERT_TRUE(MainQueue::runUntil([&] { return shown; }, 5s));
    }

    // Returns at once when nothing is presented, so loops can call it at the top of every row, the
    // first included. Otherwise it waits for the dismissal to complete before the next page is
    // presented.
    void dismiss() {
        if (!root_->presentedViewController()) return;
        bool gone = false;
        root_->dismissViewControllerAnimated(false, [&] { gone = true; });
        ASSERT_TRUE(MainQueue::runUntil([&] { return gone; }, 5s));
    }

    // Stops as soon as the count is reached, so a true result does not rule out extra reports.
    // Callers follow it with a quiet period and an exact count.
    bool waitForReports(std::size_t count, std::chrono::milliseconds bound = 30s) {
        return MainQueue::runUntil([&] { return delegate_->reports.size() >= count; }, bound);
    }

    // Handed to the page by present(), so a loop that wants to count from zero has to replace it
    // before presenting the next page.
    std::shared_ptr<RecordingModalDelegate> delegate_ = std::make_shared<RecordingModalDelegate>();
};

// Plays a whole challenge for each password, from the redirect through the typed form to the
// delegate's report, then checks that the page and its web view are freed.
TEST_F(OTPViewControllerTest, TheRightPasswordEndsInTheSignedResultAndTheWrongOneInTheGatewaysCodes) {
    struct Row {
        const char* what;
        const char* password;
        bool approved;
    } rows[] = {{"right password", "123456", true}, {"wrong password", "654321", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        test::LogCapture logs;
        delegate_ = std::make_shared<RecordingModalDelegate>();
        const auto merchant = SandboxGateway::cardMerchant();
        auto acs = test::threeDSecureChallenge(*gateway_, merchant, "ORDER-3DS");
        ASSERT_TRUE(acs);
        // Declared outside the inner block so that they can still be asked once the block has
        // released the test's own reference to the page.
        std::weak_ptr<OTPViewController> weakPage;
        std::weak_ptr<WebView> weakWebView;
        {
            auto page = pageFromStoryboard();
            ASSERT_TRUE(page);
            page->setAcsData(acs);
            present(page);
            ASSERT_TRUE(page->webView());
            ASSERT_TRUE(typePassword(page->webView(), row.password));
            ASSERT_TRUE(waitForReports(1));
            // The wait above ends at the first report, so a duplicate would go unseen without
            // turning the queue a little longer.
            test::expectQuietFor(300ms, [&] { return delegate_->reports.size() > 1; });  // no second report
            ASSERT_EQ(delegate_->reports.size(), 1u);
            const auto& report = delegate_->reports[0];
            EXPECT_EQ(report.kind, "result");
            if (row.approved) {
                EXPECT_FALSE(report.error);
                json txn;
                // A fatal assertion inside the helper leaves only the helper. The wrapper stops
                // this test too, which matters because the next lines read the txn that the helper
                // fills in.
                ASSERT_NO_FATAL_FAILURE(test::expectSignedResult(report.result, merchant, txn, &logs));
                EXPECT_EQ(txn["msg"]["respMsg"], "Approved (3-D Secure+OTP)");
                EXPECT_EQ(txn["msg"]["merchantTxnRef"], "ORDER-3DS");
            } else {
                // A refused password also arrives with kind "result"; what tells it from an
                // approval is that the error is set and the result is null.
                EXPECT_FALSE(report.result);
                ASSERT_TRUE(report.error);
                EXPECT_EQ(report.error->responseCode(), "SBX-3DN");
                EXPECT_EQ(report.error->actionCode(), "1");
                EXPECT_TRUE(logs.contains("[OTPViewController] stageRespCode : SBX-3DN"));
                EXPECT_TRUE(logs.contains("[OTPViewController] actionCode : 1"));
            }
            // Two kinds of navigation are expected: "Other" for the load the page starts itself
            // and "Form Submitted" for the password form. Presence is checked, not order.
            for (const char* line : {"[OTPViewController] Did Load", "[OTPViewController] Did Appear",
                                     "[OTPViewController] loadHTML", "[OTPViewController] didStartProvisionalNavigation",
                                     "[OTPViewController] webView:didCommitNavigation:",
                                     "[OTPViewController] webView:didFinishNavigation:", "[OTPViewController] type: Other",
                                     "[OTPViewController] type: Form Submitted",
                                     "[OTPViewController] userContentController:didReceiveScriptMessage:"})
                EXPECT_TRUE(logs.contains(line)) << line;
            // The payment's own data stays out of the log.
            EXPECT_FALSE(logs.mentions(*acs->md()));
            EXPECT_FALSE(logs.mentions("PaReq="));
            // Taken while the page is still alive. The local "page" keeps it so until the block
            // closes, which is why expiry is awaited only after that.
            weakPage = page;
            weakWebView = page->webView();
            bool gone = false;
            root_->dismissViewControllerAnimated(false, [&] { gone = true; });
            ASSERT_TRUE(MainQueue::runUntil([&] { return gone; }, 5s));
        }
        // The outcome of the wait is dropped because the two expectations below it say which of
        // the two objects is still alive.
        MainQueue::runUntil([&] { return weakPage.expired() && weakWebView.expired(); }, 5s);
        EXPECT_TRUE(weakPage.expired()) << "the page outlived its payment";
        EXPECT_TRUE(weakWebView.expired()) << "the web view outlived its payment";
    }
    // Asked after both rows, when no web view of theirs should be left to keep an engine process
    // running.
    EXPECT_TRUE(test::webEngineProcessesEnd());
}

// The values contain the very characters that separate query fields, so any escaping on the way
// would show up in the comparison of the whole query string.
TEST_F(OTPViewControllerTest, TheRedirectRequestCarriesTheValuesUnencodedInTheQuery) {
    const std::string termUrl = gateway_->url("/GW2/credit/acsTerm/a=1&b=2");
    const std::string md = "m&d=1";
    const std::string acsUrl = gateway_->url("/sandbox/acs");
    // In UTF-8 these are seven bytes. The first three encode to "w7x+", the next three to "w7w/"
    // and the last one to "Pg==", which gives the twelve characters asserted below.
    const std::string pareq = "ü~ü?>";  // its Base64 form holds "+", "/" and "="
    // GLib returns a newly allocated string, so it is copied into paReq before being freed.
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pareq.data()), pareq.size());
    const std::string paReq = encoded;
    g_free(encoded);
    ASSERT_EQ(paReq, "w7x+w7w/Pg==");

    // Drops what the gateway has recorded so far, so that the count of 1 below belongs to this
    // page's request alone.
    gateway_->resetInspection();
    auto page = pageFromStoryboard();
    // The raw pareq goes in, not its Base64 form; encoding it is left to the code under test.
    page->setAcsData(std::make_shared<ACSData>(acsUrl, pareq, termUrl, md));
    present(page);
    // The request reaching the gateway is not the end of the load, so the overlay must be hidden
    // as well. loadingView() is null until the overlay is made, hence the check before it is used.
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            auto received = gateway_->lastReceived("acsRedirectForMobile");
            return !received.is_null() && page->loadingView() && page->loadingView()->view()->isHidden();
        },
        30s));
    auto received = gateway_->lastReceived("acsRedirectForMobile");
    EXPECT_EQ(received["method"], "POST");
    EXPECT_EQ(received["contentType"], "application/x-www-form-urlencoded");
    // Compared as one string because splitting it would mislead: the "&b=2" inside TermUrl and the
    // "&d=1" inside MD look like fields of their own.
    EXPECT_EQ(received["query"], "PaReq=" + paReq + "&TermUrl=" + termUrl + "&MD=" + md + "&acsUrl=" + acsUrl);
    // The method and content type are those of a form post, yet the body is empty: everything
    // travels in the query.
    EXPECT_EQ(received["bodyLength"], 0);
    EXPECT_EQ(received["pareq"], pareq);
    EXPECT_EQ(received["count"], 1);

    // Coming on screen again sends it again.
    bool gone = false;
    root_->dismissViewControllerAnimated(false, [&] { gone = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return gone; }, 5s));
    // The same page object is presented again with the ACS data it already holds, so the count
    // goes from 1 to 2. The reset is not repeated in between.
    present(page);
    ASSERT_TRUE(MainQueue::runUntil([&] { return gateway_->lastReceived("acsRedirectForMobile")["count"] == 2; }, 30s));
    EXPECT_TRUE(delegate_->reports.empty());
}

TEST_F(OTPViewControllerTest, EachScriptMessageGivesOneReportOrNone) {
    // Expected when a message offers neither a usable result nor both codes. It is looked up in
    // the error table so that the rows follow the table's codes.
    const auto unusable = tableError(StageEntry::DirectDebit, ActionEntry::Two, ErrorEntry::PageMessageUnusable);
    // Each row posts one body and names its outcome. A result needs hmac, txnResp and KeyId as
    // strings and wins over codes sent with it; failing that, both codes are needed. The txnResp
    // is form-decoded: '%7B%22a%22%3A1%7D' becomes {"a":1} and 'a+b%2Bc' becomes "a b+c", while
    // '50%ZZ' cannot be decoded and leaves txnRes unset, though hmac and keyId still arrive.
    struct Row {
        const char* what;
        const char* handler;
        const char* body;  // JavaScript
        bool reports;
        // Whether hmac has a value picks the branch of checks below, not whether it is empty: the
        // row with "" still expects a result.
        std::optional<std::string> hmac{}, txnRes{}, keyId{};  // a result when hmac is set
        std::optional<std::string> responseCode{}, actionCode{};  // else an error
    } rows[] = {
        {"all five keys: the result", "onReceivedData",
         "{hmac: 'h1', txnResp: '%7B%22a%22%3A1%7D', KeyId: 'k1', stageRespCode: 'S', actionCode: '2'}", true, "h1",
         "{\"a\":1}", "k1", {}, {}},
        {"no txnResp, both codes: the gateway's codes", "onReceivedData",
         "{hmac: 'h', KeyId: 'k', stageRespCode: 'SBX-77', actionCode: '3'}", true, {}, {}, {}, "SBX-77", "3"},
        {"codes only", "onReceivedData", "{stageRespCode: 'SBX-05', actionCode: '2'}", true, {}, {}, {}, "SBX-05", "2"},
        {"stageRespCode alone", "onReceivedData", "{stageRespCode: 'SBX-05'}", true, {}, {}, {},
         unusable->responseCode(), unusable->actionCode()},
        {"a number hmac counts as absent", "onReceivedData",
         "{hmac: 5, txnResp: 'x', KeyId: 'k', stageRespCode: 'SBX-1', actionCode: '1'}", true, {}, {}, {}, "SBX-1", "1"},
        {"number codes count as absent", "onReceivedData", "{stageRespCode: 5, actionCode: 1}", true, {}, {}, {},
         unusable->responseCode(), unusable->actionCode()},
        {"a string body", "onReceivedData", "'hmac=h&txnResp=t&KeyId=k'", true, {}, {}, {}, unusable->responseCode(),
         unusable->actionCode()},
        {"a number body", "onReceivedData", "42", true, {}, {}, {}, unusable->responseCode(), unusable->actionCode()},
        {"no body", "onReceivedData", "undefined", true, {}, {}, {}, unusable->responseCode(), unusable->actionCode()},
        {"another handler name", "otherHandler", "{hmac: 'h', txnResp: 't', KeyId: 'k'}", false, {}, {}, {}, {}, {}},
        {"an empty hmac", "onReceivedData", "{hmac: '', txnResp: 'ok', KeyId: 'k'}", true, "", "ok", "k", {}, {}},
        {"'+' is a blank and %2B a plus sign", "onReceivedData", "{hmac: 'h', txnResp: 'a+b%2Bc', KeyId: 'k'}", true,
         "h", "a b+c", "k", {}, {}},
        {"a bad percent escape: no txnRes", "onReceivedData", "{hmac: 'h', txnResp: '50%ZZ', KeyId: 'k'}", true, "h",
         std::nullopt, "k", {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        dismiss();
        test::LogCapture logs;
        delegate_ = std::make_shared<RecordingModalDelegate>();
        auto page = pageFromStoryboard();
        // Registers a second handler name that leads to the same page. Without it the script in
        // the "another handler name" row would throw before posting, and the row would not show
        // that the page itself turns the message down by name.
        page->getWebConfig()->userContentController()->addScriptMessageHandler(
            std::make_shared<LeakAvoider>(page), pageScriptWorld(), "otherHandler");
        present(page);  // no ACS data: nothing loads
        EXPECT_TRUE(logs.contains("[OTPViewController] Error ACS Data"));
        // A page of the gateway's, whose script posts the body as the page script would.
        postFromPageScript(page, std::string("window.webkit.messageHandlers.") + row.handler + ".postMessage(" +
                                     row.body + ");");
        ASSERT_TRUE(showGatewayPage(page));
        const std::size_t expected = row.reports ? 1u : 0u;
        // The result is not asserted here; if no report comes, the count below fails and prints
        // the captured log. Rows that expect nothing rely on the quiet period alone.
        if (row.reports) MainQueue::runUntil([&] { return !delegate_->reports.empty(); }, 10s);
        // The report if any, and no more.
        test::expectQuietFor(300ms, [&] { return delegate_->reports.size() > expected; });
        ASSERT_EQ(delegate_->reports.size(), expected) << ::testing::PrintToString(logs.lines());
        if (!row.reports) continue;
        const auto& report = delegate_->reports[0];
        EXPECT_EQ(report.kind, "result");
        if (row.hmac) {
            EXPECT_FALSE(report.error);
            auto result = std::dynamic_pointer_cast<DebitCreditResponse>(report.result);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->hmac(), row.hmac);
            EXPECT_EQ(result->txnRes(), row.txnRes);
            EXPECT_EQ(result->keyId(), row.keyId);
            // The hmac must stay out of the log. Only the first row uses 'h1', so that is the row
            // this check is about.
            EXPECT_FALSE(logs.mentions("h1"));
        } else {
            EXPECT_FALSE(report.result);
            ASSERT_TRUE(report.error);
            EXPECT_EQ(report.error->responseCode(), row.responseCode);
            EXPECT_EQ(report.error->actionCode(), row.actionCode);
        }
    }
}

// The page ends once: its first outcome is the one reported, and what comes after it is ignored.
TEST_F(OTPViewControllerTest, OnlyTheFirstOutcomeOfAPageIsReported) {
    const std::string result = "{hmac: 'h', txnResp: 'ok', KeyId: 'k'}";
    const std::string failure = "{stageRespCode: 'SBX-05', actionCode: '2'}";
    struct Row {
        const char* what;
        std::string firstMessage;  // JavaScript; empty: the payer goes Back first
        std::string laterMessage;
        const char* kind;
        // Null means that a result is expected and no error; otherwise it is the code the reported
        // error must carry.
        const char* responseCode;  // nothing: the result
    } rows[] = {
        {"two results in a row", result, result, "result", nullptr},
        {"a failure, then a result", failure, result, "result", "SBX-05"},
        {"a result, then a failure", result, failure, "result", nullptr},
        {"Back, then a late message", "", result, "fetched", "2300-69006"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        dismiss();
        delegate_ = std::make_shared<RecordingModalDelegate>();
        auto page = pageFromStoryboard();
        present(page);  // no ACS data: nothing loads
        // Yields one complete statement, so two of them joined run back to back in a single script
        // and the second message follows the first without a new page load.
        auto post = [](const std::string& body) {
            return "window.webkit.messageHandlers.onReceivedData.postMessage(" + body + ");";
        };
        if (row.firstMessage.empty()) {
            // Back reports at once, before any page is loaded. The wait for a report below is then
            // already met, and it is the quiet period that gives the late message time to arrive
            // and be ignored.
            page->BackClicked(nullptr);
            postFromPageScript(page, post(row.laterMessage));
        } else {
            postFromPageScript(page, post(row.firstMessage) + post(row.laterMessage));
        }
        ASSERT_TRUE(showGatewayPage(page));
        MainQueue::runUntil([&] { return !delegate_->reports.empty(); }, 10s);
        // The later message reports nothing.
        test::expectQuietFor(500ms, [&] { return delegate_->reports.size() > 1; });
        ASSERT_EQ(delegate_->reports.size(), 1u);
        EXPECT_EQ(delegate_->reports[0].kind, row.kind);
        if (row.responseCode) {
            ASSERT_TRUE(delegate_->reports[0].error);
            EXPECT_EQ(delegate_->reports[0].error->responseCode(), row.responseCode);
        } else {
            EXPECT_FALSE(delegate_->reports[0].error);
            EXPECT_TRUE(std::dynamic_pointer_cast<DebitCreditResponse>(delegate_->reports[0].result));
        }
    }
}

// Only the gateway's own pages end the payment: the page script's message from any other origin is ignored
// with one line naming that origin, and a page's own script cannot post at all.
TEST_F(OTPViewControllerTest, OnlyTheGatewaysOwnPagesEndThePayment) {
    // The test injects no script here. In the gateway's row the values h1, ok and k1 reach the
    // delegate because the page script reads them out of this form.
    const std::string resultForm =
        "<form name='quarnResult'><input name='hmac' value='h1'><input name='txnResp' value='ok'>"
        "<input name='KeyId' value='k1'></form>";
    // Runs as the page's own script, outside the page script's world, where the handler does not
    // exist; the catch swallows the resulting error. Had the post gone through, it would show as a
    // second report or a second "Ignored" line, and both are counted below.
    const std::string forgedPost =
        "<script>try { window.webkit.messageHandlers.onReceivedData.postMessage("
        "{hmac: 'forged', txnResp: 'forged', KeyId: 'forged'}); } catch (e) {}</script>";
    const std::string resultPage = "<html><head></head><body>" + resultForm + forgedPost + "</body></html>";
    // Atomic because the server's callback counts while the test reads and resets the value.
    std::atomic<int> foreignLoads{0};
    // Answers any request with the result page. The odd-looking cast on write discards its return
    // value without a compiler warning: the negation uses the value and the cast drops it.
    test::LoopbackServer foreign([&](int client, const std::string&) {
        ++foreignLoads;
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                   std::to_string(resultPage.size()) + "\r\nConnection: close\r\n\r\n" + resultPage;
        (void)!write(client, answer.data(), answer.size());
    });
    const std::string gatewayOrigin = "https://" + Settings::shared().gatewayWebHost;
    const std::string foreignHttp = "http://localhost:" + std::to_string(foreign.port());
    const std::string otherHttp = "http://127.0.0.1:" + std::to_string(foreign.port());
    // Takes the gateway's port, or 443 when none is written, so that scheme and port match and the
    // host name alone marks the origin as foreign. It serves as a base URL only.
    const std::string otherHttps = "https://localhost:" + std::to_string(hostPort(Settings::shared().gatewayWebHost).value_or(443));
    struct Row {
        const char* what;
        std::string html, baseURL;  // loaded into the page
        std::string ignoredFrom;    // empty: the gateway's own page, whose result ends the payment
        // True where the HTML makes the web view fetch from the server. The other rows are loaded
        // from a string, and their base URL supplies an origin without a request.
        bool foreignServed;
    } rows[] = {
        {"an http frame of another host",
         "<html><head></head><body><iframe src='" + foreignHttp + "/frame?q=1'></iframe></body></html>",
         otherHttp + "/page", foreignHttp, true},
        {"a foreign http page", resultPage, foreignHttp + "/result", foreignHttp, false},
        {"a foreign https page", resultPage, otherHttps + "/3ds/result", otherHttps, false},
        {"the gateway's own result page", resultPage, gatewayOrigin + "/GW2/credit/acsTerm", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        dismiss();
        test::LogCapture logs;
        delegate_ = std::make_shared<RecordingModalDelegate>();
        foreignLoads = 0;
        auto page = pageFromStoryboard();
        present(page);  // no ACS data: nothing loads
        page->webView()->loadHTMLString(row.html, URL::URLWithString(row.baseURL));
        // Names the origin alone: the frame is loaded from /frame?q=1, but the expected text ends
        // after the port. In the gateway's row the origin is empty, which is why the wait below
        // tests for that before looking for the line.
        const std::string ignored = "[OTPViewController] Ignored a script message from " + row.ignoredFrom;
        ASSERT_TRUE(MainQueue::runUntil(
            [&] { return !delegate_->reports.empty() || (!row.ignoredFrom.empty() && logs.contains(ignored)); }, 30s));
        // Counts by the common part of the text, so a line naming some unexpected origin is caught
        // too.
        auto countIgnoredLines = [&] {
            std::size_t lines = 0;
            for (const auto& line : logs.lines())
                if (line.second.find("Ignored a script message") != std::string::npos) ++lines;
            return lines;
        };
        // No report and no second line for an ignored message; no second report for the gateway's.
        const std::size_t reportsDue = row.ignoredFrom.empty() ? 1u : 0u;
        // One formula covers both cases: with one report due, no ignored line is allowed (1 - 1),
        // and with none due, exactly one is (1 - 0).
        test::expectQuietFor(500ms,
                          [&] { return delegate_->reports.size() > reportsDue || countIgnoredLines() > 1 - reportsDue; });
        // Shows that the frame really was fetched, so the ignored message came from a loaded
        // foreign document.
        if (row.foreignServed) {
            EXPECT_GT(foreignLoads.load(), 0);
        }
        const std::size_t ignoredLines = countIgnoredLines();
        if (row.ignoredFrom.empty()) {
            ASSERT_EQ(delegate_->reports.size(), 1u);
            auto result = std::dynamic_pointer_cast<DebitCreditResponse>(delegate_->reports[0].result);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->hmac(), "h1");
            EXPECT_EQ(ignoredLines, 0u);
        } else {
            EXPECT_TRUE(delegate_->reports.empty());
            EXPECT_TRUE(logs.contains(ignored));
            EXPECT_EQ(ignoredLines, 1u);
        }
    }
}

TEST_F(OTPViewControllerTest, AProvisionalFailureStopsTheOverlayReleasesTheBarAndReportsNothing) {
    // These gateways live for the whole test because the rows hold their hosts. Each host is
    // paired with its own caFile, so that an expired or misnamed certificate is not turned away
    // merely for its issuer.
    SandboxGateway selfSigned({"--cert-fault", "self-signed"});
    SandboxGateway expired({"--cert-fault", "expired"});
    SandboxGateway wrongHost({"--cert-fault", "wrong-host"});
    struct Row {
        const char* what;
        std::string host;
        std::string caFile;
    } rows[] = {{"refused connection", "127.0.0.1:" + std::to_string(test::closedPort()), gateway_->caFile()},
                {"self-signed certificate", selfSigned.host(), selfSigned.caFile()},
                {"expired certificate", expired.host(), expired.caFile()},
                {"certificate for another host", wrongHost.host(), wrongHost.caFile()}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        test::LogCapture logs;
        delegate_ = std::make_shared<RecordingModalDelegate>();
        Settings::shared().gatewayWebHost = row.host;
        Settings::shared().caFile = row.caFile;
        auto page = barredPage();
        page->setAcsData(std::make_shared<ACSData>("https://x/acs", "p", "https://x/term", "m"));
        present(page);
        // The overlay appears when the load starts. The bar is checked straight after, without
        // turning the queue in between, so the failure cannot have released it yet.
        ASSERT_TRUE(MainQueue::runUntil([&] { return page->loadingView() != nullptr; }, 10s));
        EXPECT_FALSE(page->bar->isUserInteractionEnabled());
        EXPECT_EQ(*page->bar->tintColor(), *Color::lightGrayColor());
        ASSERT_TRUE(MainQueue::runUntil(
            [&] {
                // rfind with position 0 is a starts-with test. The description after the prefix
                // differs from fault to fault and is not compared.
                for (const auto& line : logs.lines())
                    if (line.second.rfind("[OTPViewController] localizedDescription= ", 0) == 0) return true;
                return false;
            },
            30s));
        // The log line can come before the overlay and bar are restored, so they get a moment
        // more; the expectations below give the verdict.
        MainQueue::runUntil(
            [&] { return page->loadingView()->view()->isHidden() && page->bar->isUserInteractionEnabled(); }, 5s);
        EXPECT_TRUE(page->loadingView()->view()->isHidden());
        EXPECT_TRUE(page->bar->isUserInteractionEnabled());
        EXPECT_EQ(*page->bar->tintColor(), *Color::blueColor());
        EXPECT_TRUE(delegate_->reports.empty());
        // No alert here: a load that fails before it commits ends silently, unlike the committed
        // failure in the next test.
        EXPECT_FALSE(page->presentedViewController());
        bool gone = false;
        root_->dismissViewControllerAnimated(false, [&] { gone = true; });
        ASSERT_TRUE(MainQueue::runUntil([&] { return gone; }, 5s));
    }
}

TEST_F(OTPViewControllerTest, ACommittedFailureShowsTheAlert) {
    test::CutOffServer server;
    test::LogCapture logs;
    auto page = barredPage();
    present(page);
    auto request = std::make_shared<URLRequest>(URL::URLWithString("http://127.0.0.1:" + std::to_string(server.port()) + "/"));
    // The page has no ACS data and so starts nothing itself; this request goes through its web
    // view and therefore through its navigation callbacks.
    page->webView()->loadRequest(request);
    ASSERT_TRUE(MainQueue::runUntil([&] { return page->presentedViewController() != nullptr; }, 30s))
        << ::testing::PrintToString(logs.lines());
    auto alert = std::dynamic_pointer_cast<AlertController>(page->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Webpage loading error");
    EXPECT_EQ(alert->message(), "Page is not loading");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "Cancel");
    EXPECT_EQ(alert->actions()[0]->style(), AlertActionStyleCancel);
    EXPECT_TRUE(page->loadingView()->view()->isHidden());
    MainQueue::runUntil([&] { return page->bar->isUserInteractionEnabled(); }, 5s);
    EXPECT_TRUE(page->bar->isUserInteractionEnabled());
    EXPECT_TRUE(delegate_->reports.empty());
    // Closing it changes nothing else: the page stays.
    EXPECT_TRUE(alert->chooseAction(alert->actions()[0]));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !page->presentedViewController(); }, 5s));
    EXPECT_EQ(root_->presentedViewController(), page);
    EXPECT_TRUE(delegate_->reports.empty());
}

// A server that takes the connection and never says a word: the load times out as a provisional failure, the
// overlay stops and the bar takes taps again, and Back ends the payment once.
TEST_F(OTPViewControllerTest, ASilentServerTimesTheLoadOutAndBackStaysUsable) {
    test::RawServer::Options options;
    options.silent = true;
    test::RawServer silent(options);
    Settings::shared().gatewayWebHost = silent.host();
    // Shortens the page's load timeout to a second so that the test need not sit through a longer
    // one.
    Settings::shared().pageTimeoutSeconds = 1;
    test::LogCapture logs;
    std::weak_ptr<OTPViewController> weakPage;
    std::weak_ptr<WebView> weakWebView;
    {
        auto page = pageFromStoryboard();
        ASSERT_TRUE(page);
        page->setAcsData(std::make_shared<ACSData>("https://x/acs", "p", "https://x/term", "m"));
        page->setModalViewDelegate(delegate_);
        // Back has to be tapped in a real navigation bar, so the page is wrapped in a navigation
        // controller and presented here; present() would show it bare.
        auto nav = std::make_shared<NavigationController>(page);
        bool shown = false;
        root_->presentViewController(nav, false, [&] { shown = true; });
        ASSERT_TRUE(MainQueue::runUntil([&] { return shown; }, 5s));
        const std::size_t subviews = root_->view()->subviews().size();
        // A counted connection proves that the server accepted, so what follows is a timeout and
        // not a refusal.
        ASSERT_TRUE(MainQueue::runUntil([&] { return silent.connections() > 0 && page->loadingView(); }, 30s));
        auto bar = nav->navigationBar();
        EXPECT_FALSE(bar->isUserInteractionEnabled());
        // -1001 is the URL loading system's code for a timed-out request. The bound is far above
        // the one-second timeout to leave room for a slow machine.
        ASSERT_TRUE(MainQueue::runUntil([&] { return logs.mentions("Code=-1001"); }, 60s))
            << "the load never timed out";
        EXPECT_TRUE(page->loadingView()->view()->isHidden());
        EXPECT_TRUE(delegate_->reports.empty());
        // This tap works only if the failure has given the bar its interaction back, so it checks
        // the release as well as Back.
        ASSERT_TRUE(test::tapBarBack(window_, bar, nullptr));
        ASSERT_TRUE(waitForReports(1));
        test::expectQuietFor(300ms, [&] { return delegate_->reports.size() > 1; });  // no second report
        ASSERT_EQ(delegate_->reports.size(), 1u);
        EXPECT_EQ(delegate_->reports[0].kind, "fetched");
        EXPECT_EQ(delegate_->reports[0].error->responseCode(), "2300-69006");
        weakPage = page;
        weakWebView = page->webView();
        dismiss();
        EXPECT_EQ(root_->view()->subviews().size(), subviews) << "the merchant's view is back at its size";
    }
    MainQueue::runUntil([&] { return weakPage.expired() && weakWebView.expired(); }, 5s);
    EXPECT_TRUE(weakPage.expired()) << "the page outlived its payment";
    EXPECT_TRUE(weakWebView.expired()) << "the web view outlived its payment";
    EXPECT_TRUE(test::webEngineProcessesEnd());
}

TEST_F(OTPViewControllerTest, BackEndsWithTheBackError) {
    // Back sits in the bar of the navigation controller the page is shown in, and the page fills the rest.
    auto page = pageFromStoryboard();
    page->setModalViewDelegate(delegate_);
    auto nav = std::make_shared<NavigationController>(page);
    bool shown = false;
    root_->presentViewController(nav, false, [&] { shown = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return shown; }, 5s));
    // Equal heights mean that the web view fills the page's view, with the bar outside it.
    EXPECT_DOUBLE_EQ(page->webView()->frame().height(), page->view()->bounds().height());
    auto bar = nav->navigationBar();
    // A navigation controller normally shows no back button for its first screen, so a visible one
    // here is the page's doing.
    EXPECT_FALSE(bar->backButton()->isHidden()) << "the page's own Back, with no screen below it";
    ASSERT_TRUE(window_->tapView(bar->backButton()));
    // Counted without turning the queue, so the report has to be made during the tap itself.
    ASSERT_EQ(delegate_->reports.size(), 1u);
    EXPECT_EQ(delegate_->reports[0].kind, "fetched");
    // Checked against the table entry and again as a literal: the first ties Back to the PayerLeft
    // entry, the second notices if the table's own code changes.
    auto expected = tableError(StageEntry::CardPayment, ActionEntry::One, ErrorEntry::PayerLeft);
    EXPECT_EQ(delegate_->reports[0].error->responseCode(), expected->responseCode());
    EXPECT_EQ(delegate_->reports[0].error->responseCode(), "2300-69006");
    EXPECT_EQ(delegate_->reports[0].error->actionCode(), "1");
}

}  // namespace
}  // namespace obrix
