/*
 * Takes a payer through a direct debit payment in a web view: it opens the gateway's start page
 * with the transaction's value in the query and waits for a script message that settles the
 * outcome. viewDidLoad() builds the web view, and each viewDidAppear() checks input and connection
 * before it starts the load. The navigation callbacks lay an overlay and lock the navigation bar
 * when a load starts, and undo both when it commits, finishes or fails early. Exits pass through
 * beginExit(), which lets one through, and report to modalViewDelegate_ after the dismissal.
 * leaving_ and loadingView_ have no lock, so this is main thread work.
 */
#include "Controllers/DebitViewController.h"

#include <algorithm>
#include <cstdio>

#include <glib.h>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Application.h>
#include <obrix/Util/Logger.h>
#include <obrix/Util/Settings.h>
#include <obrix/Util/SystemLog.h>

#include "Controllers/PageScript.h"
#include "Controllers/ScriptMessageDecision.h"
#include "Controllers/WebPageSupport.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/Web/UserContentController.h"
#include "Platform/Web/UserScript.h"
#include "Platform/Web/WebsiteDataStore.h"
#include "Util/Describe.h"
#include "Util/LeakAvoider.h"
#include "Util/Util.h"

namespace obrix {

using namespace platform;

namespace {

constexpr const char* kStartPath = "/GW2/debit/init";

// Opening a window loads the address into the current window and hands back the current window.
constexpr const char* kWindowOpenScript =
    "window.open = function(open) { return function (url, name, features) { window.location.href = url; return "
    "window; }; } (window.open);";
// Inside a frame a form named 'transfer' submits into the parent window; every other form into its own.
constexpr const char* kFormTargetScript =
    "var formsCollection = document.getElementsByTagName('form'); for(var i=0;i<formsCollection.length;i++) { if "
    "((formsCollection[i].name === 'transfer') && (window.frameElement)) { formsCollection[i].target='_parent'; } "
    "else { formsCollection[i].target='';}}";
// Calls the body's onload handler by hand. A page whose body has none makes the script throw a
// TypeError, which webViewDidFinishNavigation() only logs.
constexpr const char* kOnloadScript = "document.body.onload()";

void log(const std::string& message) { Logger::printLog(LogLevel::General, message); }

// (2200, 2, 9031)
std::shared_ptr<QUARNError> endedByAlert() {
    return tableError(StageEntry::DirectDebit, ActionEntry::Two, ErrorEntry::DebitPageFailed);
}

// One dash and 47 times " -": 48 dashes, 95 characters in all.
std::string separatorLine() {
    std::string line = "-";
    for (int i = 1; i < 48; ++i) line += " -";
    return line;
}

// %g keeps six significant digits and drops trailing zeros: 320.0 gives "320", 0.5 gives "0.5",
// and 1234567 gives "1.23457e+06". The longest such text is far below the 32 bytes of the buffer.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// "<WebView: 0x…; frame = (x y; w h)>": a view's identity and where it lies.
std::string describeView(const View* view) {
    if (!view) return "(null)";
    std::string text = describe(view);
    const Rect f = view->frame();
    // Goes in before the last character, the closing ">" of what describe() gives, so the frame
    // ends up inside the brackets. This relies on that text not being empty.
    text.insert(text.size() - 1, "; frame = (" + number(f.x()) + " " + number(f.y()) + "; " + number(f.width()) +
                                     " " + number(f.height()) + ")");
    return text;
}

// A script error as it may stand in a log line: the engine names the page's address, query and all, before
// the message ("https://…?q:1:21: TypeError: …"); only the address without its query stays.
std::string describeScriptError(const Error& error) {
    std::string message = error.localizedDescription();
    const auto scheme = message.find("://");
    // The search starts at the scheme, so a ": " earlier in the message is not taken for the end
    // of the source. The colon of "://" cannot match either, as a slash follows it. A message
    // without a scheme, or without ": " after it, stays as it is.
    const auto text = scheme == std::string::npos ? std::string::npos : message.find(": ", scheme);
    if (text != std::string::npos) {
        // For a source ending in "p?q:1:21" the loop below cuts ":21", then ":1", and leaves
        // "p?q". It stops at two cuts, so a port written before them survives, and a colon
        // followed by anything but digits is left alone.
        std::string source = message.substr(0, text);
        // The source ends in ":line:column".
        for (int i = 0; i < 2; ++i)
            if (auto colon = source.rfind(':'); colon != std::string::npos &&
                                                source.find_first_not_of("0123456789", colon + 1) == std::string::npos)
                source.erase(colon);
        message = loggableURL(source) + ": " + message.substr(text + 2);
    }
    // Domain and code are carried over, so the line reads like any other error description and
    // only the message differs.
    return Error(error.domain(), error.code(), message).description();
}

// What a page script gave back, as it may stand in a log line: its kind, never its text, which is the page's.
std::string kindOf(const std::optional<nlohmann::ordered_json>& value) {
    // An absent value and a JSON null are logged alike.
    if (!value || value->is_null()) return "(null)";
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        // Counts characters, not bytes: a text of one "é" is two bytes in UTF-8 but is logged as
        // 1.
        return "text of " + std::to_string(g_utf8_strlen(text.data(), static_cast<gssize>(text.size()))) + " characters";
    }
    if (value->is_number()) return "number";
    if (value->is_boolean()) return "boolean";
    // What is left is an object or an array; both are logged under this word.
    return "object";
}

// Gives null for a value outside the listed ones; the caller then logs no type line.
const char* typeLine(NavigationType type) {
    switch (type) {
        case NavigationTypeLinkActivated: return "[DebitViewController] Navigation type : Link activated";
        case NavigationTypeFormSubmitted: return "[DebitViewController] Navigation type : Form Submitted";
        case NavigationTypeBackForward: return "[DebitViewController] Navigation type : Back forward";
        case NavigationTypeReload: return "[DebitViewController] Navigation type : Reload";
        case NavigationTypeFormResubmitted: return "[DebitViewController] Navigation type : Form resubmitted";
        case NavigationTypeOther: return "[DebitViewController] Navigation type : Other";
    }
    return nullptr;
}

}  // namespace

DebitViewController::DebitViewController() = default;

DebitViewController::~DebitViewController() {
    // Reads the field rather than calling getWebConfig(), which would build a whole configuration
    // here just to empty it.
    if (webConfig_ && webConfig_->userContentController()) webConfig_->userContentController()->removeAllUserScripts();
}

// Builds the configuration on the first call and hands back the same object afterwards, so the
// handler and the scripts are added once. viewDidLoad() still sets the data store on it before the
// web view is made.
std::shared_ptr<WebViewConfiguration> DebitViewController::getWebConfig() {
    if (webConfig_) return webConfig_;
    webConfig_ = std::make_shared<WebViewConfiguration>();
    auto preferences = std::make_shared<Preferences>();
    preferences->setJavaScriptEnabled(true);
    preferences->setJavaScriptCanOpenWindowsAutomatically(true);
    webConfig_->setPreferences(preferences);
    auto controller = std::make_shared<UserContentController>();
    // The page script and its handler live in a world of their own, out of the pages' reach.
    auto world = ContentWorld::worldWithName(kPageScriptWorldName);
    // The handler and the page script below must name the same world: a script in another world
    // does not see the handler, and its messages would not arrive.
    controller->addScriptMessageHandler(std::make_shared<LeakAvoider>(sharedAs<DebitViewController>()), world,
                                        kScriptMessageName);
    // If the page script cannot be read, an empty script takes its place and the rest of the
    // configuration is still built.
    controller->addUserScript(
        std::make_shared<UserScript>(getUserScript().value_or(""), UserScriptInjectionTimeAtDocumentEnd, false, world));
    controller->addUserScript(std::make_shared<UserScript>(kViewportScript, UserScriptInjectionTimeAtDocumentEnd, false));
    // Injected at document start, so that window.open is already replaced when the page's own
    // scripts run.
    controller->addUserScript(
        std::make_shared<UserScript>(kWindowOpenScript, UserScriptInjectionTimeAtDocumentStart, false));
    // Injected at document end because it walks the forms that are in the document at that moment;
    // earlier there would be none to find. Forms that a page adds later keep their own target.
    controller->addUserScript(std::make_shared<UserScript>(kFormTargetScript, UserScriptInjectionTimeAtDocumentEnd, false));
    webConfig_->setUserContentController(controller);
    return webConfig_;
}

std::optional<std::string> DebitViewController::getUserScript() { return readPageScript(); }

// The order matters: the data store goes into the configuration and the extra certificates file is
// set before the web view is made, and the delegates are in place before viewDidAppear() starts a
// load.
void DebitViewController::viewDidLoad() {
    platform::requireMainThread();
    ViewController::viewDidLoad();
    auto config = getWebConfig();
    // A store that is not persistent keeps the payment pages' cookies and cache off the disk.
    config->setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
    WebView::setAdditionalTrustedCertificatesFile(Settings::shared().caFile);
    auto webView = std::make_shared<WebView>(Rect(), config);
    webView_ = webView;
    // A server that never answers fails the load, and with it the page.
    webView->setTimeoutInterval(Settings::shared().pageTimeoutSeconds);
    auto root = view();
    log("DebitViewController rect = " + describeView(root.get()));
    log("DebitViewController webview rect = " + describeView(webView.get()));
    // Otherwise the view's autoresizing mask would be turned into constraints of its own, which
    // would clash with the four pins below.
    webView->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto self = sharedAs<DebitViewController>();
    webView->setNavigationDelegate(self);
    webView->setUIDelegate(self);
    root->addSubview(webView);
    LayoutConstraint::activateConstraints({
        LayoutConstraint::pin(webView, LayoutAttributeTop, root),
        LayoutConstraint::pin(webView, LayoutAttributeBottom, root),
        LayoutConstraint::pin(webView, LayoutAttributeLeading, root),
        LayoutConstraint::pin(webView, LayoutAttributeTrailing, root),
    });
    // The web view was made with an empty rectangle; this applies the pins at once instead of at
    // the next layout pass.
    root->layoutIfNeeded();
}

void DebitViewController::viewWillAppear(bool animated) {
    platform::requireMainThread();
    ViewController::viewWillAppear(animated);
    // The block holds the page weakly, so the notification centre does not keep it alive through
    // the block. viewWillDisappear() removes the observer again; the two must stay paired, or a
    // page that appears twice would be registered twice.
    NotificationCenter::defaultCenter()->addObserver(
        sharedAs<DebitViewController>(),
        [weak = std::weak_ptr<DebitViewController>(sharedAs<DebitViewController>())](
            const std::shared_ptr<Notification>& notification) {
            if (auto self = weak.lock()) self->deviceOrientationDidChange(notification);
        },
        DeviceOrientationDidChangeNotification, nullptr);
}

void DebitViewController::viewWillDisappear(bool animated) {
    platform::requireMainThread();
    ViewController::viewWillDisappear(animated);
    NotificationCenter::defaultCenter()->removeObserver(sharedAs<DebitViewController>());
}

// Runs on each appearance, so a page that comes back into view is loaded afresh. The missing value
// is checked before the connection: with both wanting, the payer's app gets 8001, not 9001.
void DebitViewController::viewDidAppear(bool animated) {
    platform::requireMainThread();
    ViewController::viewDidAppear(animated);
    // (2200, 1, 8001)
    if (!txnRand_)
        return returnWithError(tableError(StageEntry::DirectDebit, ActionEntry::One, ErrorEntry::MissingInput));
    // (2200, 1, 9001)
    if (!Util::isConnected())
        return returnWithError(tableError(StageEntry::DirectDebit, ActionEntry::One, ErrorEntry::NoConnection));
    loadHTML();
}

void DebitViewController::viewWillTransitionToSize(Size size,
                                                   const std::shared_ptr<ViewControllerTransitionCoordinator>& coordinator) {
    ViewController::viewWillTransitionToSize(size, coordinator);
    // The page's geometry is read when the step runs, once the new size has been taken.
    std::weak_ptr<DebitViewController> weak = sharedAs<DebitViewController>();
    // The step may run after the page has gone, hence the weak pointer and the check. It takes the
    // view's bounds, not its frame, because the web view is placed in that view's own coordinates.
    MainQueue::async([weak] {
        auto self = weak.lock();
        if (!self || !self->webView_) return;
        self->webView_->setFrame(self->view()->bounds());
        self->webView_->setNeedsDisplay();
        log("viewWillTransitionToSize");
        log("DebitViewController rect = " + describeView(self->webView_.get()));
    });
}

// Takes only the container's size and puts the web view at its origin. Once clearResource() has
// dropped the container, a rotation changes nothing here.
void DebitViewController::deviceOrientationDidChange(const std::shared_ptr<Notification>&) {
    auto container = webViewContainer();
    if (!webView_ || !container) return;
    const Rect frame = container->frame();
    webView_->setFrame(Rect(0, 0, frame.width(), frame.height()));
    log("orientation Change");
    webView_->setNeedsDisplay();
}

// The bar's short side is its height whichever way the frame is turned: 20 for 1024 by 20 as well
// as for 20 by 1024.
double DebitViewController::statusBarHeight() const {
    const Rect frame = Application::sharedApplication()->statusBarFrame();
    return std::min(frame.width(), frame.height());
}

// viewDidAppear() has already turned away a missing txnRand_; it is tested again here because the
// address is built by dereferencing it.
void DebitViewController::loadHTML() {
    platform::requireMainThread();
    log("[DebitViewController] loadHTML");
    auto address = httpsAddress(Settings::shared().gatewayWebHost, kStartPath);
    // The value goes into the query as it is, unencoded.
    auto url = address && txnRand_ ? URL::URLWithString(*address + "?txnRand=" + *txnRand_ + "&paymentMode=DD")
                                   : nullptr;
    if (!url) return;
    auto request = std::make_shared<URLRequest>(url);
    // No body is set on this POST: both parameters travel in the query of the address.
    request->setHTTPMethod("POST");
    request->setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    if (webView_) webView_->loadRequest(request);
}

// May be called again: the second time there is no container left and nothing happens. The exits
// call it, and so does showResultDialog() while its alert is still up.
void DebitViewController::clearResource() {
    if (auto container = webViewContainer()) container->removeFromSuperview();
    webViewContainer_.reset();
}

// Goes through returnWithError(), so a tap during a dismissal that is already under way is
// ignored.
void DebitViewController::onBackClicked(const std::shared_ptr<Object>&) {
    platform::requireMainThread();
    returnWithError(tableError(StageEntry::DirectDebit, ActionEntry::One, ErrorEntry::PayerLeft));  // (2200, 1, 9006)
}

bool DebitViewController::beginExit() {
    // A second exit (Back tapped during the dismissal, another message) would report a second time.
    if (leaving_) return false;
    // Set before anything else is undone. It also keeps webViewDidStartProvisionalNavigation()
    // from laying a new overlay on a page that is leaving.
    leaving_ = true;
    // The overlay holds this page; it goes, so that nothing keeps the page once it is dismissed.
    endOverlay();
    return true;
}

// Ends the page with an error and no payment result, as for missing input, no connection, Back or
// a failed load. The block holds the delegate itself, not the page, so the report does not depend
// on the page outliving its dismissal. Without a delegate the page is still dismissed, but nobody
// is told.
void DebitViewController::returnWithError(std::shared_ptr<QUARNError> error) {
    if (!beginExit()) return;
    auto delegate = modalViewDelegate_;
    dismissViewControllerAnimated(true, [delegate, error] {
        if (delegate) delegate->onPaymentSchemeFetched(error);
    });
    clearResource();
}

// Takes the same way out as returnWithError() but reports through onPaymentResult(). Both values
// are passed on as they come; the result may be null, as from showResultDialog().
void DebitViewController::returnWithPaymentResult(std::shared_ptr<PaymentResponse> result,
                                                  std::shared_ptr<QUARNError> error) {
    if (!beginExit()) return;
    auto delegate = modalViewDelegate_;
    dismissViewControllerAnimated(true, [delegate, result, error] {
        if (delegate) delegate->onPaymentResult(result, error);
    });
    clearResource();
}

// The payment ends when the payer taps Continue, with a null result and the error of
// endedByAlert(). The action holds the page weakly, since the page presents the alert and a strong
// pointer could close a cycle. The container is taken away at once, without waiting for the tap.
void DebitViewController::showResultDialog(const std::string& title, const std::string& message) {
    auto alert = AlertController::alertControllerWithTitle(title, message, AlertControllerStyleAlert);
    std::weak_ptr<DebitViewController> weak = sharedAs<DebitViewController>();
    alert->addAction(AlertAction::actionWithTitle("Continue", AlertActionStyleCancel,
                                                  [weak](const std::shared_ptr<AlertAction>&) {
                                                      if (auto self = weak.lock())
                                                          self->returnWithPaymentResult(nullptr, endedByAlert());
                                                  }));
    presentViewController(alert, true, nullptr);
    clearResource();
}

void DebitViewController::lockNavigationBar() {
    auto navigation = navigationController();
    // The qualification is needed: inside the class the member of the same name, which takes no
    // argument, hides the free function. Without a navigation controller the bar is passed as
    // null.
    obrix::lockNavigationBar(navigation ? navigation->navigationBar() : nullptr);
}

void DebitViewController::releaseNavigationBar() {
    std::weak_ptr<DebitViewController> weak = sharedAs<DebitViewController>();
    // Passes a way to find the bar rather than the bar itself. It is looked up when the block
    // runs, and the answer is null if the page or its navigation controller has gone by then.
    releaseNavigationBarLater([weak]() -> std::shared_ptr<View> {
        auto self = weak.lock();
        auto navigation = self ? self->navigationController() : nullptr;
        return navigation ? navigation->navigationBar() : nullptr;
    });
}

// Does nothing when no overlay is up, so the callbacks for commit, finish and failure can each
// call it without knowing which came first.
void DebitViewController::endOverlay() {
    if (!loadingView_) return;
    // Each load lays an overlay of its own: the ended one leaves the page's view rather than pile up there.
    loadingView_->stopAnimate();
    loadingView_->clearResources();
    loadingView_.reset();
}

void DebitViewController::webViewDecidePolicyForNavigationAction(const std::shared_ptr<WebView>& webView,
                                                                 const std::shared_ptr<NavigationAction>& navigationAction,
                                                                 ActionDecision decisionHandler) {
    // The address logged below is asked of the web view, not of the action, so the line does not
    // name the action's target.
    log(separatorLine());
    log("[DebitViewController] WKNavigationActionPolicy  : decidePolicyForNavigationAction");
    log("[DebitViewController] URL navigationAct : " + currentURL(webView));
    if (const char* line = typeLine(navigationAction->navigationType())) log(line);
    // The web view holds the navigation until the handler is called, so each path through this
    // method must reach it, exactly once.
    decisionHandler(NavigationActionPolicyAllow);
}

void DebitViewController::webViewDidReceiveAuthenticationChallenge(const std::shared_ptr<WebView>&,
                                                                   const std::shared_ptr<AuthenticationChallenge>& challenge,
                                                                   ChallengeCompletion completionHandler) {
    if (challenge && challenge->hasServerTrust()) {
        SystemLog::write("certificate count: " + std::to_string(challenge->serverTrustCertificateCount()));
        // The server stands only if the platform's own evaluation accepts its chain.
        completionHandler(AuthenticationChallengeDispositionPerformDefaultHandling);
        // The handler may be answered only once per challenge; without this return the call below
        // would answer a second time.
        return;
    }
    completionHandler(AuthenticationChallengeDispositionUseCredential);
}

void DebitViewController::webViewDecidePolicyForNavigationResponse(const std::shared_ptr<WebView>& webView,
                                                                   const std::shared_ptr<NavigationResponse>&,
                                                                   ResponseDecision decisionHandler) {
    log("[DebitViewController] WKNavigationResponsePolicy : decidePolicyForNavigationResponse");
    log("[DebitViewController] URL navigationResp : " + currentURL(webView));
    decisionHandler(NavigationResponsePolicyAllow);
}

void DebitViewController::webViewDidReceiveServerRedirectForProvisionalNavigation(const std::shared_ptr<WebView>&,
                                                                                  const std::shared_ptr<Navigation>&) {
    log("[DebitViewController] didReceiveServerRedirectForProvisionalNavigation");
}

// Each start replaces the overlay with a fresh one and locks the bar. webViewDidCommitNavigation()
// undoes this, or webViewDidFailProvisionalNavigation() if nothing arrives. A load that starts
// during the dismissal gets neither, because an overlay holds the page and would keep it alive.
void DebitViewController::webViewDidStartProvisionalNavigation(const std::shared_ptr<WebView>&,
                                                               const std::shared_ptr<Navigation>&) {
    log("[DebitViewController] didStartProvisionalNavigation");
    if (leaving_) return;
    // An overlay left by a load that never ended would stay over the page for good.
    endOverlay();
    loadingView_ = std::make_shared<LoadingView>(sharedAs<DebitViewController>());
    loadingView_->startAnimate();
    lockNavigationBar();
}

// Content starts to arrive here, so the payer sees the page and can use the bar while the rest
// still loads.
void DebitViewController::webViewDidCommitNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&) {
    log("[DebitViewController] didCommitNavigation");
    endOverlay();
    releaseNavigationBar();
}

// Called when a load fails before any content has come. The overlay and the lock go in every case,
// but only a real failure ends the page: a load is also reported as cancelled when another takes
// its place, and the new one lays its own overlay.
void DebitViewController::webViewDidFailProvisionalNavigation(const std::shared_ptr<WebView>&,
                                                              const std::shared_ptr<Navigation>&, const Error& error) {
    log("[DebitViewController] didFailProvisionalNavigation " + error.description());
    endOverlay();
    releaseNavigationBar();
    log("[DebitViewController] UserInfo : " + error.userInfo().dump());
    log("[DebitViewController] didFailProvisionalNavigation - error : " + error.description());
    // (2200, 1, 9031)
    if (error.code() != Error::URLErrorCancelled)
        returnWithError(tableError(StageEntry::DirectDebit, ActionEntry::One, ErrorEntry::DebitPageFailed));
}

void DebitViewController::webViewDidFinishNavigation(const std::shared_ptr<WebView>& webView,
                                                     const std::shared_ptr<Navigation>&) {
    log("[DebitViewController] didFinishNavigation");
    // After a commit the overlay is already gone and this call does nothing.
    endOverlay();
    releaseNavigationBar();
    if (!webView) return;
    if (auto url = webView->url()) log("[DebitViewController] URL : " + loggableURL(url.get()));
    // The completion block captures nothing, so it may run after the page has been dismissed. A
    // script error is logged and does not end the payment.
    webView->evaluateJavaScript(kOnloadScript, [](std::optional<nlohmann::ordered_json> result,
                                                  std::shared_ptr<Error> error) {
        if (error) log("[DebitViewController] Error " + describeScriptError(*error));
        else log(kindOf(result));
    });
}

// Reported only after a commit, which has already taken the overlay down, so there is none to end
// here.
void DebitViewController::webViewDidFailNavigation(const std::shared_ptr<WebView>&, const std::shared_ptr<Navigation>&,
                                                   const Error& error) {
    log("[DebitViewController] didFailNavigation " + error.description());
}

void DebitViewController::webViewWebContentProcessDidTerminate(const std::shared_ptr<WebView>&) {
    log("[DebitViewController] webViewWebContentProcessDidTerminate");
}

// Asked for when a page wants a new window in a way that kWindowOpenScript does not catch, such as
// a link with target "_blank". The request is loaded into the one web view, and null tells the
// engine that no window was made.
std::shared_ptr<WebView> DebitViewController::webViewCreateWebViewWithConfiguration(
    const std::shared_ptr<WebView>&, const std::shared_ptr<WebViewConfiguration>&,
    const std::shared_ptr<NavigationAction>& navigationAction, const std::shared_ptr<WindowFeatures>&) {
    log("[DebitViewController] createWebViewWithConfiguration");
    if (webView_ && navigationAction && navigationAction->request()) webView_->loadRequest(navigationAction->request());
    return nullptr;
}

// Turns a message from a page script into the end of the payment. A payment message from another
// origin is dropped before it is decided on, so it can neither end the payment nor change any
// state here.
void DebitViewController::userContentController(const std::shared_ptr<UserContentController>&,
                                                const std::shared_ptr<ScriptMessage>& message) {
    platform::requireMainThread();
    log("[DebitViewController] userContentController");
    if (!message) return;
    log("[DebitViewController] Name : " + message->name());
    // Only the gateway's own pages end the payment.
    if (message->name() == kScriptMessageName &&
        !sentFromGatewayWebHost(*message, Settings::shared().gatewayWebHost)) {
        log("[DebitViewController] Ignored a script message from " + senderOrigin(*message));
        return;
    }
    auto outcome = decideScriptMessage(*message, [](const std::string& key, const std::string& value) {
        log("[DebitViewController] " + key + " : " + value);
    });
    // Without an outcome the page stays open and waits for a further message. If an exit has
    // already begun, beginExit() drops this one.
    if (outcome) returnWithPaymentResult(outcome->result, outcome->error);
}

}  // namespace obrix
