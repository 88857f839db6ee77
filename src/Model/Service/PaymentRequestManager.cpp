/*
 * Steers a payment on the main thread from the merchant's request to the delegate's report.
 * Sending takes a hold on this object and asks for the service list; a choice then moves the
 * payment from Choosing to Road and starts a card, debit or wallet road. The payment's stage
 * decides which later reports still count, so a late one from an ended payment is dropped. The
 * observer's hold and the payment's hold can be what keeps this object alive, so methods that let
 * go of them first take a local reference to it.
 */
#include <obrix/Model/Service/PaymentRequestManager.h>

#include <utility>

#include <obrix/Model/Service/ServiceType.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/View.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Util/Logger.h>
#include <obrix/Util/SystemLog.h>

#include "Checkout/ChooserPresentation.h"
#include "Checkout/ObserverHold.h"
#include "Checkout/OfferedServices.h"
#include "Checkout/PageRoads.h"
#include "Checkout/ScreenCleanUp.h"
#include "Checkout/Payment.h"
#include "Checkout/ServiceListRequest.h"
#include "Checkout/WalletReturn.h"
#include "Checkout/WalletRoad.h"
#include "Checkout/WalletSettings.h"
#include "Controllers/PaymentModalViewController.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "Util/Describe.h"
#include "Util/FrameworkBundle.h"

namespace obrix {

using platform::MainQueue;

std::int32_t originalSize = 0;
std::shared_ptr<PaymentModalViewController> paymentViewController;

// The object has to live in a shared_ptr: later steps call shared_from_this, which throws for an
// object that has no such owner.
std::shared_ptr<PaymentRequestManager> PaymentRequestManager::create(std::shared_ptr<PaymentRequestDelegate> delegate) {
    platform::requireMainThread();
    return std::make_shared<PaymentRequestManager>(Key{}, std::move(delegate));
}

PaymentRequestManager::PaymentRequestManager(Key, std::shared_ptr<PaymentRequestDelegate> delegate)
    : walletRoad_(std::make_unique<WalletRoad>(*this)) {
    // The wallet settings are shared between managers, so creating another manager also resets
    // what was set through an earlier one. Wallet details therefore have to be set after create.
    WalletSettings::shared().reset();
    availableSchemes_ = std::make_shared<PaymentSchemeList>();
    // Comes last because it registers the wallet observer, which dereferences walletRoad_.
    setup(std::move(delegate));
}

PaymentRequestManager::~PaymentRequestManager() {
    // The hold refers to walletRoad_, which dies with this object, so it is told to forget before
    // the observer is removed. Both members may already be empty if removeResource ran earlier.
    if (observerHold_) observerHold_->forget();
    if (token_) platform::NotificationCenter::defaultCenter()->removeObserver(token_);
}

void PaymentRequestManager::setup(std::shared_ptr<PaymentRequestDelegate> delegate) {
    paymentDelegate_ = std::move(delegate);
    registerWalletObserver();
    if (auto bundle = frameworkBundleByIdentifier()) {
        auto version = bundle->stringForInfoKey("CFBundleShortVersionString");
        auto build = bundle->stringForInfoKey("CFBundleVersion");
        if (version && build) {
            std::string line = "[OBRIX SDK] << Production " + *version + " " + *build + ")>>";
            SystemLog::write(line);  // the host sees it through its tap too
        }
    }
}

void PaymentRequestManager::registerWalletObserver() {
    // While the constructor runs, no shared_ptr owns the object yet and lock() gives null, so the
    // first registration does not keep the manager alive. A later registration through
    // holdForWallet passes a real reference.
    observerHold_ = std::make_shared<ObserverHold>(*walletRoad_, weak_from_this().lock());
    token_ = ObserverHold::observe(observerHold_);
}

void PaymentRequestManager::removeResource() {
    platform::requireMainThread();
    // token_ stands for "observer registered", so a second call does nothing, and holdForWallet
    // can tell that it has to register again.
    if (!token_) return;
    platform::NotificationCenter::defaultCenter()->removeObserver(token_);
    token_.reset();
    // Letting go of the observer's hold may release this object: callers keep it alive meanwhile.
    if (observerHold_) {
        // The released reference lives until the end of this block, so resetting observerHold_
        // still happens on a live object even if that reference was the last.
        auto released = observerHold_->release();
        observerHold_.reset();
    }
}

void PaymentRequestManager::removeSubview() {
    platform::requireMainThread();
    cleanUp(payment_);
}

// The payment is a parameter because it need not be the current one: a clean-up queued for one
// payment may run after another has taken its place.
void PaymentRequestManager::cleanUp(const std::shared_ptr<Payment>& payment) {
    ScreenCleanUp::run(*this, payment, payment_);
}

// payment_ stays set after it has ended. Clearing it would make a late report look like one
// without a payment, which takesScreenReport lets through.
void PaymentRequestManager::endPayment() {
    if (payment_) payment_->end();
}

// Accepts a report when there is no payment at all, or when the payment is choosing or on its
// road; every other stage turns it away.
bool PaymentRequestManager::takesScreenReport() const {
    return !payment_ || payment_->stage == Payment::Stage::Choosing || payment_->stage == Payment::Stage::Road;
}

void PaymentRequestManager::failPayment(const std::shared_ptr<Payment>& payment, std::shared_ptr<QUARNError> failure) {
    // A payment that is no longer open has had its outcome, so a second failure for it is not
    // reported.
    if (!payment || !payment->open()) return;
    // Needed because the clean-up and the release of the payment's hold below may drop the last
    // other reference to this object.
    auto keep = shared_from_this();
    // A page still on screen for this payment goes with it, so that the payer is not left paying there.
    if (auto page = payment->page.lock(); page && page->presentingViewController())
        page->presentingViewController()->dismissViewControllerAnimated(false, nullptr);
    if (payment == payment_) {
        cleanUp(payment);
        endPayment();
        // A wallet's return for an ended payment reaches nobody.
        walletRoad_->endWait();
    } else {
        // This payment has been replaced by a newer one. It is ended by hand, because endPayment
        // would end the current payment, and the wallet wait is left alone for the same reason.
        // Its failure is still reported below.
        payment->stage = Payment::Stage::Ended;
        cleanUp(payment);
        payment->hold.reset();
    }
    reportFailure(std::move(failure));
}

void PaymentRequestManager::setLogEnabled(bool enabled) {
    platform::requireMainThread();
    Logger::setDebuggable(enabled);
}

void PaymentRequestManager::setQrWalletApp(const std::optional<std::string>& bundleId,
                                           const std::optional<std::string>& scheme) {
    platform::requireMainThread();
    Logger::printLog(LogLevel::General,
        "Set QR APP BUNDLE to " + bundleId.value_or("(null)") + ", Set QR APP SCHEME to " +
            scheme.value_or("(null)"));
    WalletSettings::shared().bundleId = bundleId;
    WalletSettings::shared().scheme = scheme;
}

void PaymentRequestManager::setQrWalletAppDisplayDetails(const std::optional<std::string>& title,
                                                         std::shared_ptr<platform::Image> logo) {
    platform::requireMainThread();
    Logger::printLog(LogLevel::General,
        "Set QR APP TITLE to " + title.value_or("(null)") + ", Set QR APP LOGO to user provided logo");
    WalletSettings::shared().title = title;
    WalletSettings::shared().logo = std::move(logo);
}

std::optional<std::string> PaymentRequestManager::QR_APP_TITLE() {
    platform::requireMainThread();
    return WalletSettings::shared().titleOrDefault();
}
std::optional<std::string> PaymentRequestManager::QR_APP_BUNDLE_ID() {
    platform::requireMainThread();
    return WalletSettings::shared().bundleIdOrDefault();
}
std::optional<std::string> PaymentRequestManager::QR_APP_SCHEME() {
    platform::requireMainThread();
    return WalletSettings::shared().schemeOrDefault();
}
// Returns the scheme exactly as it was set, possibly absent, whereas QR_APP_SCHEME goes through
// the default.
std::optional<std::string> PaymentRequestManager::storedQrAppScheme() {
    platform::requireMainThread();
    return WalletSettings::shared().scheme;
}
std::shared_ptr<platform::Image> PaymentRequestManager::storedQrAppLogo() {
    platform::requireMainThread();
    return WalletSettings::shared().logo;
}

void PaymentRequestManager::sendPaymentRequestWithTargetQrWalletWithApiKey(
    const std::optional<std::string>& apiKey, std::shared_ptr<PaymentRequest> paymentRequest,
    const std::optional<std::string>& qrWalletAppBundle, const std::optional<std::string>& qrWalletAppScheme,
    std::shared_ptr<platform::ViewController> viewController) {
    platform::requireMainThread();
    Logger::printLog(LogLevel::General,
        "sendPaymentRequestWithTargetQrWallet: QR App Scheme : " + qrWalletAppScheme.value_or("(null)") +
            ", QR App Bundle : " + qrWalletAppBundle.value_or("(null)"));
    // Only the target app changes here; a title and logo set earlier stay in force for this
    // payment.
    setQrWalletApp(qrWalletAppBundle, qrWalletAppScheme);
    sendBasePaymentRequest(apiKey, paymentRequest, std::move(viewController));
}

void PaymentRequestManager::sendPaymentRequest(const std::optional<std::string>& apiKey,
                                               std::shared_ptr<PaymentRequest> paymentRequest,
                                               std::shared_ptr<platform::ViewController> viewController) {
    platform::requireMainThread();
    Logger::printLog(LogLevel::General, "sendPaymentRequest");
    // All four wallet details go back to their defaults, so a target app, title or logo from an
    // earlier payment does not carry over. Anything set through setQrWalletApp just before this
    // call is overwritten too.
    setQrWalletApp(WalletSettings::defaultBundleId(), WalletSettings::defaultScheme());
    setQrWalletAppDisplayDetails(WalletSettings::defaultTitle(), nullptr);
    sendBasePaymentRequest(apiKey, paymentRequest, std::move(viewController));
}

void PaymentRequestManager::reportFailure(std::shared_ptr<QUARNError> failure) {
    // Main thread only: the delegate is read here and when the report is delivered.
    auto self = weak_from_this().lock();
    auto delegateNow = paymentDelegate_;
    // Queued even though the caller is on the main thread, so the delegate is not called from
    // inside the method that failed. The captured reference keeps this object until delivery; if
    // none could be taken, the delegate read above is used.
    MainQueue::async([self, delegateNow, failure] {
        // The delegate set when the report is delivered hears it.
        auto delegate = self ? self->paymentDelegate_ : delegateNow;
        if (delegate) delegate->onFailure(failure);
        // The hold is given up only after the delegate has heard the failure, as it may be what
        // keeps this object alive.
        if (self) self->releasePaymentHold();
    });
}

void PaymentRequestManager::sendBasePaymentRequest(const std::optional<std::string>& apiKey,
                                                   const std::shared_ptr<PaymentRequest>& paymentRequest,
                                                   std::shared_ptr<platform::ViewController> viewController) {
    Logger::printLog(LogLevel::General, "[PaymentRequestManager] Payment Request Sent");
    // Every payment has its wallet-result observer, holding this object, also after an earlier exit
    // removed it.
    holdForWallet();
    ServiceListRequest::send(*this, apiKey, paymentRequest, std::move(viewController));
}

void PaymentRequestManager::showPaymentSelectionDialog() {
    Logger::printLog(LogLevel::General, "[PaymentRequestManager] show payment page dialog");
    ChooserPresentation::show(*this);
}

void PaymentRequestManager::onPaymentSelected(std::shared_ptr<PaymentScheme> scheme) {
    platform::requireMainThread();
    auto self = shared_from_this();
    Logger::printLog(LogLevel::General, "[PaymentRequestManager] Select Payment : " +
                                            (scheme && scheme->name() ? *scheme->name() : std::string("(null)")));
    // Only a payment that is choosing takes a choice.
    if (payment_ && payment_->stage != Payment::Stage::Choosing) return;
    // Tested before the stage changes, so without a view controller the payment remains in
    // Choosing and can still take a choice.
    if (!viewController_) return;
    // The payment is captured for the queued clean-up, which runs once this method has returned
    // and the road has been started; payment_ may name another payment by then.
    auto payment = payment_;
    MainQueue::async([self, payment] { self->cleanUp(payment); });
    if (payment) {
        // From here on the road's screen holds this object.
        payment->stage = Payment::Stage::Road;
        payment->hold.reset();
    }
    const std::string type = OfferedServices::typeOf(scheme);
    // Cards are recognised through isCard and not by one entry, because ordinary and Amex cards
    // have separate entries.
    if (OfferedServices::isCard(type)) {
        PageRoads::startCard(*this, payment, scheme);
    } else if (type == entryOf(ServiceTypeEntry::DirectDebit)) {
        PageRoads::startDirectDebit(*this, payment, scheme);
    } else if (type == entryOf(ServiceTypeEntry::QuarnPay)) {
        walletRoad_->start(scheme);
    }
}

void PaymentRequestManager::onPaymentResult(std::shared_ptr<PaymentResponse> response,
                                            std::shared_ptr<QUARNError> failure) {
    platform::requireMainThread();
    // Held only for its lifetime: removeResource may release the observer's reference, and members
    // are still used after it.
    auto self = weak_from_this().lock();
    Logger::printLog(LogLevel::General, "[PaymentRequestManager] Result: " + describe(response.get()) + " Error: " +
                                            describe(failure.get()));
    // A report from the screen of a payment that has ended reaches nobody.
    if (!takesScreenReport()) return;
    // Screens are cleaned up while the payment is still in an accepted stage, then the observer
    // goes, then the payment ends. All this happens before the delegate is looked at, so the
    // payment is closed even when nobody is listening.
    removeSubview();
    removeResource();
    endPayment();
    if (!paymentDelegate_) return;
    // A failure wins over a response that comes with it. It is delivered through the main queue,
    // while a result reaches the delegate directly, before this method returns.
    if (failure) return reportFailure(failure);
    if (response) paymentDelegate_->onResult(response);
}

// Handles the failing outcome of the fetch, whatever its name suggests: it closes the payment and
// reports the given error. A fetched list does not pass through here.
void PaymentRequestManager::onPaymentSchemeFetched(std::shared_ptr<QUARNError> failure) {
    platform::requireMainThread();
    auto self = weak_from_this().lock();
    if (!paymentDelegate_) return;
    if (!takesScreenReport()) return;
    removeSubview();
    removeResource();
    endPayment();
    reportFailure(failure);
}

// The caller may deliver its outcome only when this returns true; false means that the payment is
// no longer on its road. Having no payment counts as true. Unlike onPaymentResult, it leaves the
// wallet observer registered.
bool PaymentRequestManager::endRoad() {
    // A road's outcome belongs to the current payment only while that payment is on its road.
    if (payment_ && payment_->stage != Payment::Stage::Road) return false;
    auto keep = shared_from_this();
    cleanUp(payment_);
    endPayment();
    return true;
}

void PaymentRequestManager::releasePaymentHold() {
    // While a wallet is awaited, the hold has to stay, since its return must still find this
    // object. A missing hold means that removeResource has already let go.
    if (walletRoad_->waiting() || !observerHold_) return;
    // May be the last reference to this object; nothing here touches it afterwards.
    auto released = observerHold_->release();
}

void PaymentRequestManager::holdForWallet() {
    // token_ and observerHold_ are set together and cleared together, so once this line has run,
    // the hold used below is not null.
    if (!token_) registerWalletObserver();
    observerHold_->hold(shared_from_this());
}

void PaymentRequestManager::handleQRCodePayment(const std::weak_ptr<Payment>& payment,
                                                const std::optional<std::string>& qrData) {
    // The payment comes as a weak reference, so QR data still under way does not keep an abandoned
    // payment alive.
    walletRoad_->handOff(payment, qrData);
}

bool PaymentRequestManager::handleOpenURL(const std::string& url) {
    platform::requireMainThread();
    // A text that is no URL carries no return; it is answered like a URL without one.
    if (auto parsed = platform::URL::URLWithString(url)) return handleOpenURL(nullptr, parsed);
    Logger::printLog(LogLevel::General, "[PaymentRequestManager] Incoming URL : " + url);
    Logger::printLog(LogLevel::General, "[PaymentRequestManager] Parameters : {}");
    return false;
}

bool PaymentRequestManager::handleOpenURL(const std::shared_ptr<void>&, const std::shared_ptr<platform::URL>& url) {
    platform::requireMainThread();
    // The first argument is not used; URLs given as text and as objects take the same way from
    // here.
    return WalletReturn::handle(url);
}

}  // namespace obrix
