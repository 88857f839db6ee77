/*
 * Takes a QR payment from the chosen scheme to the wallet app and brings the wallet's outcome to
 * the delegate. start() builds a probe URL, probe() checks that an app can open it and requests
 * the QR data, handOff() checks the merchant's settings and builds the address, and open()
 * registers the wait and launches the app. onNotification() ends the wait with the outcome. Steps
 * hop through the main queue, so each first asks goesOn() whether its payment is still current.
 * The waiting hand-off is held both here and in WalletReturn's slot, and the two are cleared
 * together or by identity.
 */
#include "Checkout/WalletRoad.h"

#include <chrono>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Model/Messages/Response/NonDebitCreditResponse.h>
#include <obrix/Model/Service/PaymentRequestManager.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Application.h>
#include <obrix/Util/Logger.h>

#include "Checkout/MerchantURLSettings.h"
#include "Checkout/Payment.h"
#include "Checkout/WalletReturn.h"
#include "Checkout/WalletSettings.h"
#include "CustomView/LoadingView.h"
#include "Model/Service/PaymentManager.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Web/URLRequest.h"
#include "Util/Describe.h"

namespace obrix {

using platform::MainQueue;

namespace {

// (5100, 0, 9071)
std::shared_ptr<QUARNError> walletCannotBeOpened() {
    return tableError(StageEntry::WalletHandOff, ActionEntry::Zero, ErrorEntry::WalletCannotOpen);
}
// (5100, 0, 9076)
std::shared_ptr<QUARNError> merchantURLSettingsWrong() {
    return tableError(StageEntry::WalletHandOff, ActionEntry::Zero, ErrorEntry::MerchantUrlSettings);
}

}  // namespace

// One opening of the wallet; the notification of its outcome carries it as sender.
struct WalletRoad::HandOff {
    // Weak, because the entry object owns the road and the road holds this: a strong pointer would
    // close a cycle and keep the entry object alive while the wait lasts.
    std::weak_ptr<PaymentRequestManager> owner;
};

bool WalletRoad::goesOn(const std::weak_ptr<Payment>& payment) const {
    // Its payment is still the entry object's current one, on its road; without a send there is none either way.
    auto current = payment.lock();
    // A payment that has been destroyed locks to null and so cannot match a newer current one.
    return current == entry_.payment_ && (!current || current->stage == Payment::Stage::Road);
}

void WalletRoad::fail(std::shared_ptr<QUARNError> failure) {
    // endRoad() comes first in the condition, so the road ends even when no delegate is set.
    if (entry_.endRoad() && entry_.paymentDelegate_) return entry_.reportFailure(std::move(failure));
    auto self = entry_.weak_from_this().lock();
    // The hold is released in a later turn of the queue, so the entry object is not let go under
    // the caller that is still running. The captured pointer keeps it alive until then.
    MainQueue::async([self] {
        if (self) self->releasePaymentHold();
    });
}

void WalletRoad::start(const std::shared_ptr<PaymentScheme>& scheme) {
    auto url = platform::URL::URLWithString(textOrNull(PaymentRequestManager::QR_APP_SCHEME()) + "://payment/");
    if (!url) {
        Logger::printLog(LogLevel::General, "The scheme: [" + textOrNull(WalletSettings::shared().scheme) +
                                                "] is invalid. Unable to initiate QR payment");
        return fail(walletCannotBeOpened());
    }
    // The entry object is held strongly, which also keeps this road alive, as the entry object
    // owns it. The payment is held weakly, so a queued step does not prolong a replaced one.
    auto self = entry_.shared_from_this();
    std::weak_ptr<Payment> payment = entry_.payment_;
    MainQueue::async([self, this, scheme, url, payment] {
        if (goesOn(payment)) probe(scheme, url, payment);
    });
}

void WalletRoad::probe(const std::shared_ptr<PaymentScheme>& scheme, const std::shared_ptr<platform::URL>& probe,
                       const std::weak_ptr<Payment>& payment) {
    const bool installed = platform::Application::sharedApplication()->canOpenURL(probe);
    Logger::printLog(LogLevel::General, "Payment URL: " + probe->absoluteString());
    if (!installed) {
        Logger::printLog(LogLevel::General, "No App installed that can handle the scheme: [" +
                                                textOrNull(WalletSettings::shared().scheme) +
                                                "] is invalid. Unable to initiate QR payment");
        return fail(walletCannotBeOpened());
    }
    auto& loadingView = entry_.loadingView_;
    loadingView = std::make_shared<LoadingView>(entry_.viewController_);
    // The payment can be null here, as goesOn() also lets a road without a send pass.
    if (entry_.payment_) entry_.payment_->added.push_back(loadingView->view());
    loadingView->startAnimate();
    auto self = entry_.shared_from_this();
    // The answer ends this payment's own overlay, and its scheduled step finds out first whether the
    // payment is still the one under way: a payment that a newer send replaced opens nothing.
    std::weak_ptr<LoadingView> overlay = loadingView;
    // Both answers only queue work, so the road's state is touched on the main queue whichever
    // thread they come on. Each removes the overlay first and goes on a second later.
    PaymentManager::sharedInstance()->makeQRPaymentWithPaymentType(
        scheme,
        [self, this, payment, overlay](std::optional<std::string> qrData) {
            MainQueue::async([self, this, overlay] { endOverlay(overlay.lock()); });
            MainQueue::after(std::chrono::seconds(1),
                             [self, payment, qrData] { self->handleQRCodePayment(payment, qrData); });
        },
        [self, this, payment, overlay](std::shared_ptr<QUARNError> failure) {
            MainQueue::async([self, this, overlay] { endOverlay(overlay.lock()); });
            // Goes to the delegate set when the second has passed.
            MainQueue::after(std::chrono::seconds(1), [self, this, payment, failure] {
                // goesOn() must be asked before endRoad(): the other way round, a late failure of
                // a replaced payment would end the newer one.
                if (goesOn(payment) && self->endRoad())
                    if (auto delegate = self->paymentDelegate_) delegate->onFailure(failure);
                // Runs for a replaced payment and without a delegate too.
                self->releasePaymentHold();
            });
        });
}

void WalletRoad::endOverlay(const std::shared_ptr<LoadingView>& overlay) {
    // The caller passes a locked weak pointer, so null means that the overlay is already gone.
    if (!overlay) return;
    overlay->stopAnimate();
    overlay->removeFromParentViewController();
    // A newer send may have put its own overlay here, and that one must stay.
    if (entry_.loadingView_ == overlay) entry_.loadingView_.reset();
}

void WalletRoad::handOff(const std::weak_ptr<Payment>& payment, const std::optional<std::string>& qrData) {
    // A hand-off whose payment has ended opens nothing, removes nothing and reports nothing.
    if (!goesOn(payment)) return;
    // Comes before the checks, so the failure exits below have it behind them as well.
    entry_.removeSubview();
    const auto merchant = MerchantURLSettings::read();
    if (!merchant.allowHandOff(entry_.paymentDelegate_ != nullptr)) return fail(merchantURLSettingsWrong());
    // Absent QR data goes in as empty text; the address is built either way.
    const std::string address = merchant.handOffAddress(WalletSettings::shared().scheme, qrData.value_or(""));
    // The query carries the gateway's QR data: the line names only where the payment goes.
    Logger::printLog(LogLevel::General, "[PaymentRequestManager] Application URL : " + platform::loggableURL(address));
    auto url = platform::URL::URLWithString(address);
    if (!url) return fail(walletCannotBeOpened());
    // Asked again although the probe passed: this address is built from the merchant's settings
    // and may differ from the probed one.
    const bool openable = platform::Application::sharedApplication()->canOpenURL(url);
    Logger::printLog(LogLevel::General,
        std::string("[PaymentRequestManager] Application can open with : ") + (openable ? "1" : "0"));
    if (!openable) return fail(walletCannotBeOpened());
    open(url);
}

void WalletRoad::open(const std::shared_ptr<platform::URL>& url) {
    auto self = entry_.shared_from_this();
    // A newer hand-off supersedes one that still waits: a return could no longer be told apart.
    if (auto previous = std::static_pointer_cast<HandOff>(WalletReturn::awaitingHandOff()))
        if (auto other = previous->owner.lock()) other->walletRoad_->endWait(previous);
    auto handOff = std::make_shared<HandOff>();
    handOff->owner = self;
    handOff_ = handOff;
    // The wait and the hold are in place before the app is opened, so the completion handler and a
    // quick return both find them.
    WalletReturn::awaitingHandOff() = handOff;
    entry_.holdForWallet();
    platform::Application::sharedApplication()->openURL(
        url, {{platform::ApplicationOpenURLOptionUniversalLinksOnly, false}}, [self, this, handOff](bool opened) {
            // A hand-off that has ended meanwhile (its payment replaced) reports nothing.
            if (opened || handOff_ != handOff) return;
            // The wait ends before the failure is reported, so a late return finds no hand-off to
            // answer.
            endWait(handOff);
            fail(walletCannotBeOpened());
        });
}

void WalletRoad::endWait() {
    if (handOff_) endWait(handOff_);
}

void WalletRoad::endWait(const std::shared_ptr<HandOff>& handOff) {
    // The slot and the member are tested separately: the slot may already be empty or hold another
    // road's hand-off while this road still has its own.
    if (WalletReturn::awaitingHandOff() == handOff) WalletReturn::awaitingHandOff().reset();
    if (handOff_ != handOff) return;
    handOff_.reset();
    entry_.releasePaymentHold();
}

void WalletRoad::onNotification(const std::shared_ptr<platform::Notification>& notification) {
    // Addresses are compared, not contents. A notification without a sender has a null address and
    // cannot match a waiting hand-off.
    if (!handOff_ || !notification || notification->object().get() != static_cast<void*>(handOff_.get())) return;
    // The calls below may drop the last other owner of the entry object, and this road would go
    // with it in mid-method.
    auto keep = entry_.shared_from_this();
    // Cleared before the delegate is called, so waiting() is already false there and a repeated
    // notification is ignored.
    handOff_.reset();
    entry_.endRoad();
    entry_.removeResource();
    Logger::printLog(LogLevel::General, "[PaymentRequestManager] On Data received : " + describe(notification.get()));
    auto delegate = entry_.paymentDelegate_;
    // Without a delegate or any info the outcome is dropped, but the road has already ended above.
    if (!notification->userInfo() || !delegate) return;
    const auto& info = *notification->userInfo();
    if (auto failure = WalletReturn::errorOf(info)) {
        Logger::printLog(LogLevel::General, "[PaymentRequestManager] Failure : " + textOrNull(failure->actionCode()) +
                                                "-" + textOrNull(failure->responseCode()));
        entry_.reportFailure(failure);
    }
    if (auto response = WalletReturn::responseOf(info)) {
        Logger::printLog(LogLevel::General, "[PaymentRequestManager] Txn Response : " + describe(response.get()));
        delegate->onResult(response);
    }
}

}  // namespace obrix
