#pragma once

#include <memory>
#include <optional>
#include <string>

#include <obrix/Model/Service/PaymentScheme.h>

namespace obrix {

namespace platform {
class ViewController;
}

class Payment;
class PaymentRequest;
class PaymentRequestManager;

// The request both sends share: its checks, the new session (which ends the payment it replaces), the
// service-list overlay and the gateway's list of services, which selects its one service at once or shows
// the chooser. Called on the main thread; the gateway's answers come back through the main queue.
class ServiceListRequest {
public:
    static void send(PaymentRequestManager& entry, const std::optional<std::string>& apiKey,
                     const std::shared_ptr<PaymentRequest>& paymentRequest,
                     std::shared_ptr<platform::ViewController> viewController);

private:
    // The checks and the new session: the entry object's new current payment, or none after a failed
    // check (reported).
    static std::shared_ptr<Payment> open(PaymentRequestManager& entry, const std::optional<std::string>& apiKey,
                                         const std::shared_ptr<PaymentRequest>& paymentRequest,
                                         std::shared_ptr<platform::ViewController> viewController);
    // The overlay, then the gateway's request for the payment's services.
    static void fetch(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment);
    static void onServiceList(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment,
                              const std::shared_ptr<PaymentSchemeList>& list);
};

}  // namespace obrix
