#pragma once

#include <memory>

namespace obrix {

namespace platform {
class View;
}

class Payment;
class PaymentRequestManager;

// The chooser of an entry object's payment: its build from the storyboard and its slide-in over the merchant's
// view. Main thread only.
class ChooserPresentation {
public:
    // Queues on the main queue the chooser's build and show for the entry object's current payment, which
    // happen while that payment is still current and choosing: the chooser held in paymentViewController (made
    // from the scene "PaymentModal" when there is none) gets the entry object as its delegate and the entry
    // object's very list of services, then slides in. Without its scene the payment ends.
    static void show(PaymentRequestManager& entry);

    // The chooser's view, made as large as the merchant's view so that its slide ends where that view ends,
    // goes on top of it just below its bottom edge and slides up in 0.3 seconds until its top edge is at
    // the middle of the merchant's view.
    static void slideIn(const std::shared_ptr<platform::View>& chooserView,
                        const std::shared_ptr<platform::View>& merchantView);

private:
    static void build(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment);
};

}  // namespace obrix
