/*
 * Stands between a page and the entry object, passing on the three delegate calls only while the
 * page's payment is the current one. The entry object is held strongly and the payment weakly, so
 * an open page keeps the first alive but not the second.
 */
#include "Checkout/PageReport.h"

#include <obrix/Model/Service/PaymentRequestManager.h>

namespace obrix {

std::shared_ptr<PaymentModalViewDelegate> PageReport::forPage(PaymentRequestManager& entry,
                                                              const std::shared_ptr<Payment>& payment) {
    if (!payment) return entry.shared_from_this();
    return std::make_shared<PageReport>(entry.shared_from_this(), payment);
}

// Compares which payment it is, not its stage.
bool PageReport::current() const { return owner_ && payment_.lock() == owner_->payment_; }

void PageReport::onPaymentResult(std::shared_ptr<PaymentResponse> response, std::shared_ptr<QUARNError> error) {
    if (current()) owner_->onPaymentResult(std::move(response), std::move(error));
}

void PageReport::onPaymentSchemeFetched(std::shared_ptr<QUARNError> error) {
    if (current()) owner_->onPaymentSchemeFetched(std::move(error));
}

void PageReport::onPaymentSelected(std::shared_ptr<PaymentScheme> scheme) {
    if (current()) owner_->onPaymentSelected(std::move(scheme));
}

}  // namespace obrix
