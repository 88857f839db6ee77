#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <obrix/Controllers/PaymentModalViewDelegate.h>
#include <obrix/Model/Messages/PaymentRequest.h>
#include <obrix/Model/Service/PaymentRequestDelegate.h>
#include <obrix/Model/Service/PaymentScheme.h>

namespace obrix {

namespace platform {
class Image;
class Notification;
class NotificationObserver;
class Storyboard;
class URL;
class ViewController;
}  // namespace platform

class LoadingView;
class ObserverHold;
class Payment;
class PaymentModalViewController;
class WalletRoad;

// Subviews the merchant's view had when the latest request stored its view controller. Kept for merchant
// code that reads it; the clean-up goes by what each payment added, not by this count.
extern std::int32_t originalSize;
// The payment chooser while it is built and shown.
extern std::shared_ptr<PaymentModalViewController> paymentViewController;

// The framework's entry object: takes one payment from the merchant's request to one outcome at the
// merchant's delegate. Made only through create(), so it is always owned by a std::shared_ptr (its
// asynchronous answers find it through a weak reference). Call it on the main thread: in debug builds an
// operation other than the field accessors stops the process when it runs elsewhere. The outcome always
// comes later, on the main thread, through the delegate set at that moment.
//
// Each send that opens a payment gets exactly one outcome. A newer send anywhere in the process replaces
// the one payment session, so the payment it replaces ends at once with (2100, 1, 8001). While a payment
// fetches its services or waits in the chooser, it keeps its entry object alive; from the chosen road on,
// the road's screen holds it.
class PaymentRequestManager : public PaymentModalViewDelegate,
                              public std::enable_shared_from_this<PaymentRequestManager> {
    struct Key {
        explicit Key() = default;
    };

public:
    static std::shared_ptr<PaymentRequestManager> create(std::shared_ptr<PaymentRequestDelegate> delegate = nullptr);

    // Reachable only from create().
    PaymentRequestManager(Key, std::shared_ptr<PaymentRequestDelegate> delegate);
    ~PaymentRequestManager() override;

    PaymentRequestManager(const PaymentRequestManager&) = delete;
    PaymentRequestManager& operator=(const PaymentRequestManager&) = delete;

    // Removes the wallet-result observer, if registered.
    void removeResource();
    // Removes what the current payment laid on its merchant's view (overlays, the chooser) and nothing else,
    // and forgets the chooser and the schemes.
    void removeSubview();
    void setLogEnabled(bool enabled);

    // Wallet settings, shared by every entry object of the process.
    void setQrWalletApp(const std::optional<std::string>& bundleId, const std::optional<std::string>& scheme);
    void setQrWalletAppDisplayDetails(const std::optional<std::string>& title, std::shared_ptr<platform::Image> logo);
    // The stored value, or the default when the stored one is empty; absent stays absent.
    static std::optional<std::string> QR_APP_TITLE();
    static std::optional<std::string> QR_APP_BUNDLE_ID();
    static std::optional<std::string> QR_APP_SCHEME();
    // The stored values themselves, without the default rule.
    static std::optional<std::string> storedQrAppScheme();
    static std::shared_ptr<platform::Image> storedQrAppLogo();

    void sendPaymentRequestWithTargetQrWalletWithApiKey(const std::optional<std::string>& apiKey,
                                                        std::shared_ptr<PaymentRequest> paymentRequest,
                                                        const std::optional<std::string>& qrWalletAppBundle,
                                                        const std::optional<std::string>& qrWalletAppScheme,
                                                        std::shared_ptr<platform::ViewController> viewController);
    void sendPaymentRequest(const std::optional<std::string>& apiKey, std::shared_ptr<PaymentRequest> paymentRequest,
                            std::shared_ptr<platform::ViewController> viewController);

    // The wallet's return: the merchant app's URL handler passes every URL that opens the app. True when the
    // URL's query carried "source" and "retCode"; a known return code then reaches, one second later, the
    // payment whose wallet hand-off waited for it when it arrived (none waiting: no payment). The first
    // argument is not consulted. Main thread.
    static bool handleOpenURL(const std::shared_ptr<void>& object, const std::shared_ptr<platform::URL>& url);
    // The same for the URL as text, as a host's own URL handler has it (a text that is no URL answers false).
    static bool handleOpenURL(const std::string& url);

    // PaymentModalViewDelegate: the screens' reports.
    void onPaymentResult(std::shared_ptr<PaymentResponse> response, std::shared_ptr<QUARNError> error) override;
    void onPaymentSchemeFetched(std::shared_ptr<QUARNError> error) override;
    void onPaymentSelected(std::shared_ptr<PaymentScheme> scheme) override;

    const std::shared_ptr<platform::ViewController>& viewController() const { return viewController_; }
    void setViewController(std::shared_ptr<platform::ViewController> value) { viewController_ = std::move(value); }
    const std::shared_ptr<PaymentRequestDelegate>& paymentDelegate() const { return paymentDelegate_; }
    void setPaymentDelegate(std::shared_ptr<PaymentRequestDelegate> value) { paymentDelegate_ = std::move(value); }
    const std::shared_ptr<platform::Storyboard>& storyboard() const { return storyboard_; }
    const std::shared_ptr<PaymentSchemeList>& availableSchemes() const { return availableSchemes_; }
    void setAvailableSchemes(std::shared_ptr<PaymentSchemeList> value) { availableSchemes_ = std::move(value); }
    const std::shared_ptr<platform::NotificationObserver>& token() const { return token_; }
    const std::shared_ptr<LoadingView>& loadingView() const { return loadingView_; }

private:
    void setup(std::shared_ptr<PaymentRequestDelegate> delegate);
    void registerWalletObserver();
    // The request both sends share (ServiceListRequest).
    void sendBasePaymentRequest(const std::optional<std::string>& apiKey,
                                const std::shared_ptr<PaymentRequest>& paymentRequest,
                                std::shared_ptr<platform::ViewController> viewController);
    // The chooser for the current payment (ChooserPresentation).
    void showPaymentSelectionDialog();
    // Queues onFailure on the main queue, for the delegate set when it runs.
    void reportFailure(std::shared_ptr<QUARNError> error);
    // Ends the payment with a failure: what it laid on the merchant's view goes, then the report.
    void failPayment(const std::shared_ptr<Payment>& payment, std::shared_ptr<QUARNError> error);
    // Marks the current payment ended and lets go of its hold on this object.
    void endPayment();
    // Whether a screen's report can belong to the current payment (one that has taken its road, or none).
    bool takesScreenReport() const;
    // Ends the current payment for its road's outcome; false when the payment is not on its road (ended).
    bool endRoad();
    // What this object laid on its merchant's view for the payment goes (ScreenCleanUp).
    void cleanUp(const std::shared_ptr<Payment>& payment);

    std::shared_ptr<platform::ViewController> viewController_;
    std::shared_ptr<PaymentRequestDelegate> paymentDelegate_;
    std::shared_ptr<platform::Storyboard> storyboard_;
    std::shared_ptr<PaymentSchemeList> availableSchemes_;
    std::shared_ptr<platform::NotificationObserver> token_;
    std::shared_ptr<LoadingView> loadingView_;
    std::shared_ptr<ObserverHold> observerHold_;
    std::shared_ptr<Payment> payment_;  // the latest payment this object opened

    // The QR road's hand-off, when the QR data has come.
    void handleQRCodePayment(const std::weak_ptr<Payment>& payment, const std::optional<std::string>& qrData);
    // The wallet-result observer, registered again if it was removed, holds this object: while a payment
    // fetches its services or waits in the chooser, and while the wallet has the payment.
    void holdForWallet();
    // Lets go of what holds this object for a payment, unless a wallet hand-off waits for its return.
    void releasePaymentHold();

    friend class ChooserPresentation;
    friend class PageReport;
    friend class PageRoads;
    friend class ServiceListRequest;
    friend class WalletRoad;
    std::unique_ptr<WalletRoad> walletRoad_;
};

}  // namespace obrix
