#pragma once

#include <functional>
#include <memory>
#include <string>

namespace obrix {

namespace platform {
class ViewController;
}

class Payment;
class PaymentRequestManager;
class PaymentScheme;

// The two roads that go through a page of the storyboard: the card road (the card form) and the direct-debit
// road (the gateway's bank pages, once the debit is set up). Their page reports to the entry object while
// the payment is current. Main thread only.
class PageRoads {
public:
    static void startCard(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment,
                          const std::shared_ptr<PaymentScheme>& scheme);
    static void startDirectDebit(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment,
                                 const std::shared_ptr<PaymentScheme>& scheme);

private:
    // Makes the scene, lets configure fill it in, and presents it over the merchant's view controller; a
    // scene that cannot be made ends the payment.
    static void present(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment,
                        const std::string& identifier,
                        const std::function<void(platform::ViewController&)>& configure);
};

}  // namespace obrix
