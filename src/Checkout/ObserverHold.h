#pragma once

#include <memory>

namespace obrix {

namespace platform {
class NotificationObserver;
}

class PaymentRequestManager;
class WalletRoad;

// What the wallet-result observer holds: the way to the entry object's QR road, cleared when the entry object
// goes, and the entry object itself, strongly while a payment or a wallet hand-off needs it alive. Main
// thread only.
class ObserverHold {
public:
    ObserverHold(WalletRoad& road, std::shared_ptr<PaymentRequestManager> entry)
        : road_(&road), entry_(std::move(entry)) {}

    ObserverHold(const ObserverHold&) = delete;
    ObserverHold& operator=(const ObserverHold&) = delete;

    // Registers the observer of "on-qrpayment-received" from any sender, on the main queue, holding hold; its
    // notifications go to the road while the road lives. Returns the registration.
    static std::shared_ptr<platform::NotificationObserver> observe(const std::shared_ptr<ObserverHold>& hold);

    // The entry object and its road go: the observer's notifications reach nobody.
    void forget() { road_ = nullptr; }
    bool holds() const { return entry_ != nullptr; }
    void hold(std::shared_ptr<PaymentRequestManager> entry) { entry_ = std::move(entry); }
    // Lets go of the entry object, handing over what held it: it may be the last reference.
    [[nodiscard]] std::shared_ptr<PaymentRequestManager> release() { return std::move(entry_); }

private:
    WalletRoad* road_;
    std::shared_ptr<PaymentRequestManager> entry_;
};

}  // namespace obrix
