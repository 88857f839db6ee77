/*
 * Shows the issuer's challenge page in a web view and turns the page script's message, or Back,
 * into one report to the modal view delegate. viewDidLoad() builds the web view, each appearance
 * posts the ACS data through loadHTML(), and the navigation callbacks then lay and lift the
 * loading overlay and lock and release the navigation bar. Both exits pass through leave(), whose
 * leaving_ flag lets only the first one unwind and report. offScreen_ follows appearance and
 * disappearance, and keeps late callbacks from laying an overlay on a hidden page.
 */
#include "Controllers/OTPViewController.h"

#include <exception>
#include <fstream>
#include <sstream>

#include <glib.h>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Util/Logger.h>
#include <obrix/Util/Settings.h>

#include "Controllers/PageScript.h"
#include "Controllers/ScriptMessageDecision.h"
#include "Controllers/WebPageSupport.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Util/FrameworkBundle.h"
#include "Util/LeakAvoider.h"

namespace obrix {

using namespace platform;

namespace {

constexpr const char* kRedirectPath = "/GW2/pluginpages/acsRedirectForMobile.jsp";
// leave() performs the segue by this name, so it has to match the identifier the page's unwind
// segue is defined with.
constexpr const char* kUnwindSegue = "unwindCardInputView";

void log(const std::string& message) { Logger::printLog(LogLevel::General, message, OTPViewController::cName()); }

// Lets optional values be joined into log lines and addresses without a check at each use.
std::string text(const std::optional<std::string>& value) { return value ? *value : "(null)"; }

const char* typeLine(NavigationType type) {
    switch (type) {
        case NavigationTypeLinkActivated: return "type: Linked Activated";
        case NavigationTypeFormSubmitted: return "type: Form Submitted";
        case NavigationTypeBackForward: return "type: Back Forward";
        case NavigationTypeReload: return "type: Reload";
        case NavigationTypeFormResubmitted: return "type: Form Resubmitted";
        case NavigationTypeOther: return "type: Other";
    }
    // Reached only by a value outside the cases above, as the switch has no default.
    return "type: Default Other";
}

}  // namespace

OTPViewController::OTPViewController() = default;

std::string OTPViewController::cName() { return "OTPViewController"; }

// Runs once per loaded view and only prepares the web view; nothing is requested until
// viewDidAppear().
void OTPViewController::viewDidLoad() {
    platform::requireMainThread();
    ViewController::viewDidLoad();
    log("Did Load");
    // Set on the class rather than on one web view, and before this page's web view is made and
    // can open a connection.
    WebView::setAdditionalTrustedCertificatesFile(Settings::shared().caFile);
    auto webView = std::make_shared<WebView>(view()->frame(), getWebConfig());
    webView_ = webView;
    // A server that never answers fails the load, so that the bar is released and Back stays usable.
    webView->setTimeoutInterval(Settings::shared().pageTimeoutSeconds);
    webView->sizeToFit();
    webView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    webView->setNavigationDelegate(sharedAs<OTPViewController>());
    // Without a container the web view still exists and can load, but it is not put on the screen.
    if (auto container = webViewContainer()) container->addSubview(webView);
}

void OTPViewController::viewDidDisappear(bool animated) {
    platform::requireMainThread();
    ViewController::viewDidDisappear(animated);
    // The overlay holds this page: a page that has left the screen lets go of it, so that nothing keeps it.
    // Its loads stop too, and one that still starts lays no new overlay.
    offScreen_ = true;
    if (webView_) webView_->stopLoading();
    if (loadingView_) loadingView_->stopAnimate();
    loadingView_.reset();
}

// The load starts at each appearance, so a page that was covered and comes back posts its data
// again from the beginning.
void OTPViewController::viewDidAppear(bool animated) {
    platform::requireMainThread();
    log("Did Appear");
    // Has to be cleared before loadHTML(): with the flag still set, the start callback would
    // return early and leave the load without an overlay or a locked bar.
    offScreen_ = false;
    ViewController::viewDidAppear(animated);
    loadHTML();
}

// Built on the first call and then reused, so the handler and the script are registered once for
// the page.
std::shared_ptr<WebViewConfiguration> OTPViewController::getWebConfig() {
    if (webConfig_) return webConfig_;
    webConfig_ = std::make_shared<WebViewConfiguration>();
    auto controller = std::make_shared<UserContentController>();
    // The page script and its handler live in a world of their own, out of the pages' reach.
    auto world = ContentWorld::worldWithName(kPageScriptWorldName);
    // The page holds this configuration, which in turn holds the handler; registering the page
    // itself would close an ownership cycle, so a LeakAvoider stands between them.
    controller->addScriptMessageHandler(std::make_shared<LeakAvoider>(sharedAs<OTPViewController>()), world,
                                        kScriptMessageName);
    controller->addUserScript(
        std::make_shared<UserScript>(getUserScript().value_or(""), UserScriptInjectionTimeAtDocumentEnd, false, world));
    webConfig_->setUserContentController(controller);
    return webConfig_;
}

std::optional<std::string> OTPViewController::getUserScript() {
    return readPageScript([](const std::optional<std::string>& path) {
        Logger::printLog(LogLevel::General, "[OTPViewController] Path " + text(path));
    });
}

// An early return here starts no navigation, so no overlay is laid and the bar is not locked; the
// page stays open, nothing is reported, and Back remains the way out.
void OTPViewController::loadHTML() {
    platform::requireMainThread();
    log("loadHTML");
    if (!acsData_) {
        log("Error ACS Data");
        return;
    }
    auto address = httpsAddress(Settings::shared().gatewayWebHost, kRedirectPath);
    std::optional<std::string> paReq;
    if (const auto& pareq = acsData_->pareq()) {
        // GLib allocates the encoded text, so it is copied into the string first and then released
        // with g_free. For example, a pareq of "abc" becomes "YWJj", and the query starts with
        // "?PaReq=YWJj&TermUrl=".
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pareq->data()), pareq->size());
        paReq = encoded;
        g_free(encoded);
    }
    // Stays null both when no https address could be made from the configured host and when the
    // joined text does not parse, so the one check below covers both.
    std::shared_ptr<URL> url;
    if (address)
        url = URL::URLWithString(*address + "?PaReq=" + text(paReq) + "&TermUrl=" + text(acsData_->termUrl()) +
                                 "&MD=" + text(acsData_->md()) + "&acsUrl=" + text(acsData_->acsUrl()));
    if (!url) {
        log("Error Invalid URL");
        return;
    }
    auto request = std::make_shared<URLRequest>(url);
    request->setHTTPMethod("POST");
    request->setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    if (webView_) webView_->loadRequest(request);
}

// Cancel has no handler: it closes the alert and leaves the page open, without reporting an
// outcome.
void OTPViewController::showErrorDialog(const std::string& title, const std::string& message) {
    auto alert = AlertController::alertControllerWithTitle(title, message, AlertControllerStyleAlert);
    alert->addAction(AlertAction::actionWithTitle("Cancel", AlertActionStyleCancel, nullptr));
    presentViewController(alert, true, nullptr);
}

// The gate shared by both exits: true for the first caller, which then reports, and false for
// later ones, which must not.
bool OTPViewController::leave() {
    // A second message, or one after Back, would report and unwind a second time.
    if (leaving_) return false;
    // Set before the segue is performed, so an exit triggered while the page unwinds is already
    // refused.
    leaving_ = true;
    // The overlay holds this page; letting go of it here lets the page, its web view and its web process go.
    if (loadingView_) loadingView_->stopAnimate();
    loadingView_.reset();
    performSegueWithIdentifier(kUnwindSegue, std::any());
    return true;
}

void OTPViewController::returnWithError(std::shared_ptr<QUARNError> error) {
    // leave() drops the overlay and unwinds the page, which may let go of its last other owners;
    // this reference keeps the object alive until the delegate has been called.
    auto keep = sharedAs<OTPViewController>();
    if (!leave()) return;
    if (auto delegate = modalViewDelegate()) delegate->onPaymentSchemeFetched(std::move(error));
}

void OTPViewController::returnWithPaymentResult(std::shared_ptr<PaymentResponse> result,
                                                std::shared_ptr<QUARNError> error) {
    auto keep = sharedAs<OTPViewController>();
    if (!leave()) return;
    // The delegate hears of the outcome after the unwind has been requested. With no delegate the
    // page still leaves and the outcome is dropped.
    if (auto delegate = modalViewDelegate()) delegate->onPaymentResult(std::move(result), std::move(error));
}

void OTPViewController::BackClicked(const std::shared_ptr<Object>&) {
    platform::requireMainThread();
    returnWithError(tableError(StageEntry::CardPayment, ActionEntry::One, ErrorEntry::PayerLeft));  // (2300, 1, 9006)
}

// Null when the page is not inside a navigation controller; locking and releasing both pass that
// null on.
std::shared_ptr<View> OTPViewController::navigationBar() const {
    auto navigation = navigationController();
    return navigation ? navigation->navigationBar() : nullptr;
}

// The obrix:: prefix is needed: inside the class the plain name finds this member, which takes no
// argument, and hides the namespace function.
void OTPViewController::lockNavigationBar() { obrix::lockNavigationBar(navigationBar()); }

void OTPViewController::releaseNavigationBar() {
    // The release runs later, so it holds the page weakly and looks the bar up at that moment; a
    // page that is gone by then yields null instead of being kept alive.
    std::weak_ptr<OTPViewController> weak = sharedAs<OTPViewController>();
    releaseNavigationBarLater([weak]() -> std::shared_ptr<View> {
        auto self = weak.lock();
        return self ? self->navigationBar() : nullptr;
    });
}

// Keeps loadingView_ set, unlike leave() and viewDidDisappear(), so that the next load can still
// clear the old overlay's resources.
void OTPViewController::stopOverlay() {
    if (loadingView_) loadingView_->stopAnimate();
}

void OTPViewController::webViewDecidePolicyForNavigationAction(const std::shared_ptr<WebView>& webView,
                                                               const std::shared_ptr<NavigationAction>& navigationAction,
                                                               ActionDecision decisionHandler) {
    log("webView:decidePolicyForNavigationAction:decisionHandler: URL:" + currentURL(webView) +
        " Action:" + navigationAction->debugDescription());
    log(typeLine(navigationAction->navigationType()));
    // The navigation waits for this answer, so each path through the method must give it exactly
    // once. Every address is allowed here; the sender's origin is checked when a script message
    // arrives.
    decisionHandler(NavigationActionPolicyAllow);
}

void OTPViewController::webViewDecidePolicyForNavigationResponse(
    const std::shared_ptr<WebView>& webView, const std::shared_ptr<NavigationResponse>& navigationResponse,
    ResponseDecision decisionHandler) {
    log("webView:decidePolicyForNavigationResponse:decisionHandler: URL:" + currentURL(webView) +
        " RESPONSE:" + navigationResponse->debugDescription());
    decisionHandler(NavigationResponsePolicyAllow);
}

void OTPViewController::webViewDidStartProvisionalNavigation(const std::shared_ptr<WebView>&,
                                                             const std::shared_ptr<Navigation>&) {
    log("didStartProvisionalNavigation");
    if (offScreen_) return;
    // Each load lays an overlay of its own: the one before leaves the page's view rather than pile up there.
    if (loadingView_) {
        loadingView_->stopAnimate();
        loadingView_->clearResources();
    }
    loadingView_ = std::make_shared<LoadingView>(sharedAs<OTPViewController>());
    loadingView_->startAnimate();
    // Undone by the commit, finish and both failure callbacks. A load that succeeds locks once
    // here and asks for the release twice, at commit and again at finish.
    lockNavigationBar();
}

void OTPViewController::webViewDidReceiveServerRedirectForProvisionalNavigation(const std::shared_ptr<WebView>&,
                                                                                const std::shared_ptr<Navigation>&) {
    log("webView:didReceiveServerRedirectForProvisionalNavigation:");
}

// A load that fails before any content is committed is only logged: unlike
// webViewDidFailNavigation(), it shows no alert.
void OTPViewController::webViewDidFailProvisionalNavigation(const std::shared_ptr<WebView>&,
                                                            const std::shared_ptr<Navigation>&, const Error& error) {
    log("webView:didFailProvisionalNavigation:withError: " + error.description());
    log("localizedDescription= " + error.localizedDescription());
    stopOverlay();
    releaseNavigationBar();
}

// Content has begun to arrive, so the overlay is lifted now rather than when the whole page has
// loaded.
void OTPViewController::webViewDidCommitNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&) {
    log("webView:didCommitNavigation:");
    stopOverlay();
    releaseNavigationBar();
}

void OTPViewController::webViewDidFinishNavigation(const std::shared_ptr<WebView>& webView,
                                                   const std::shared_ptr<Navigation>&) {
    log("webView:didFinishNavigation:");
    stopOverlay();
    releaseNavigationBar();
    // Runs once the document is loaded, for each page that finishes; the null handler means its
    // result is ignored.
    if (webView) webView->evaluateJavaScript(kViewportScript, nullptr);
}

void OTPViewController::webViewDidFailNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&,
                                                 const Error&) {
    log("webView:didFailNavigation:withError:");
    stopOverlay();
    releaseNavigationBar();
    showErrorDialog("Webpage loading error", "Page is not loading");
}

void OTPViewController::userContentController(const std::shared_ptr<UserContentController>&,
                                              const std::shared_ptr<ScriptMessage>& message) {
    platform::requireMainThread();
    log("userContentController:didReceiveScriptMessage:");
    // Messages that arrive after an exit are dropped before they are decoded or logged; leave()
    // checks the flag again for the exits that do not come this way.
    if (!message || leaving_) return;
    // Only the gateway's own pages end the payment.
    if (message->name() == kScriptMessageName &&
        !sentFromGatewayWebHost(*message, Settings::shared().gatewayWebHost)) {
        log("Ignored a script message from " + senderOrigin(*message));
        return;
    }
    auto outcome = decideScriptMessage(*message, [](const std::string& key, const std::string& value) {
        log(key + " : " + value);
    });
    // A message that decides nothing gives no outcome, and the page stays open for the next one.
    if (outcome) returnWithPaymentResult(outcome->result, outcome->error);
}

}  // namespace obrix
