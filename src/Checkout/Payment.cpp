#include "Checkout/Payment.h"

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Model/Service/PaymentRequestManager.h>

#include "CustomView/LoadingView.h"

namespace obrix {

std::shared_ptr<Payment>& Payment::current() {
    // Holds the latest payment (and through its hold, the entry object) from a place that is never torn
    // down, so that an entry object whose payment is still open at exit is neither destroyed late nor lost.
    static auto* payment = new std::shared_ptr<Payment>();
    return *payment;
}

std::weak_ptr<Payment>& Payment::shownInChooser() {
    static std::weak_ptr<Payment> payment;
    return payment;
}

std::shared_ptr<QUARNError> Payment::openingError(ErrorEntry error) {
    return tableError(StageEntry::OpeningPayment, ActionEntry::One, error);
}

void Payment::stopOverlay() {
    if (!overlay) return;
    overlay->stopAnimate();
    overlay->removeFromParentViewController();
    overlay.reset();
}

void Payment::end() {
    if (!open()) return;
    stage = Stage::Ended;
    stopOverlay();
    auto released = std::move(hold);
}

}  // namespace obrix
