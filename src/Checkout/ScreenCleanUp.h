#pragma once

#include <memory>

namespace obrix {

class Payment;
class PaymentRequestManager;

// Takes off the merchant's view what an entry object laid on it for a payment (the overlay, the loading
// view, the chooser), and lets go of the chooser unless it shows another entry object's open payment. The
// merchant's own views, and another entry object's on another screen, stay. Main thread only.
class ScreenCleanUp {
public:
    // `payment` may be none (the entry object's loading view then goes from its presenting view
    // controller's view); `latest` is the entry object's newest payment, whose offered services go with it.
    static void run(PaymentRequestManager& entry, const std::shared_ptr<Payment>& payment,
                    const std::shared_ptr<Payment>& latest);
};

}  // namespace obrix
