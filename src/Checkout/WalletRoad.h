#pragma once

#include <memory>
#include <optional>
#include <string>

namespace obrix {

namespace platform {
class Notification;
class URL;
}  // namespace platform

class LoadingView;
class Payment;
class PaymentRequestManager;
class PaymentScheme;
class QUARNError;

// The QR road of one entry object: the wallet probe, the QR payload under its overlay, the checks of the
// merchant's URL settings, the hand-off to the wallet app and the wallet's outcome at the delegate. The
// entry object owns it; every scheduled step holds the entry object. Main thread only.
class WalletRoad {
public:
    explicit WalletRoad(PaymentRequestManager& entry) : entry_(entry) {}

    WalletRoad(const WalletRoad&) = delete;
    WalletRoad& operator=(const WalletRoad&) = delete;

    // The road of the entry object's current payment, with the chosen scheme.
    void start(const std::shared_ptr<PaymentScheme>& scheme);
    // The hand-off, when the QR data has come: the checks, then the wallet opens.
    void handOff(const std::weak_ptr<Payment>& payment, const std::optional<std::string>& qrData);
    // Whether a hand-off waits for the wallet's return.
    bool waiting() const { return handOff_ != nullptr; }
    // Ends the wait of the hand-off that waits, if any: a return for it then reaches nobody.
    void endWait();
    // The wallet-result observer's notification: only the outcome of this road's own hand-off is taken.
    void onNotification(const std::shared_ptr<platform::Notification>& notification);
    // The road fails: the payment ends and the delegate set now hears it; or the entry object is let go.
    void fail(std::shared_ptr<QUARNError> error);

private:
    struct HandOff;

    // Whether a step of the road of this payment may go on: the payment is still current, on its road.
    bool goesOn(const std::weak_ptr<Payment>& payment) const;
    void probe(const std::shared_ptr<PaymentScheme>& scheme, const std::shared_ptr<platform::URL>& probe,
               const std::weak_ptr<Payment>& payment);
    void endOverlay(const std::shared_ptr<LoadingView>& overlay);
    void open(const std::shared_ptr<platform::URL>& url);
    void endWait(const std::shared_ptr<HandOff>& handOff);

    PaymentRequestManager& entry_;
    std::shared_ptr<HandOff> handOff_;
};

}  // namespace obrix
