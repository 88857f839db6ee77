#pragma once

#include <memory>

#include <obrix/Controllers/PaymentModalViewDelegate.h>

namespace obrix {

class Payment;
class PaymentRequestManager;

// What a road's page reports to. The page holds the entry object through it, as it would hold the entry
// object itself; a page of a payment that has ended (a newer send replaced it) reports to nobody, so its late
// outcome cannot pass for the newer payment's. Main thread only.
class PageReport : public PaymentModalViewDelegate {
public:
    // The delegate of a page of this payment; a page opened outside a payment reports to the entry object itself.
    static std::shared_ptr<PaymentModalViewDelegate> forPage(PaymentRequestManager& entry,
                                                             const std::shared_ptr<Payment>& payment);

    PageReport(std::shared_ptr<PaymentRequestManager> owner, std::weak_ptr<Payment> payment)
        : owner_(std::move(owner)), payment_(std::move(payment)) {}

    void onPaymentResult(std::shared_ptr<PaymentResponse> response, std::shared_ptr<QUARNError> error) override;
    void onPaymentSchemeFetched(std::shared_ptr<QUARNError> error) override;
    void onPaymentSelected(std::shared_ptr<PaymentScheme> scheme) override;

private:
    // Whether the page's payment is still the entry object's current one.
    bool current() const;

    std::shared_ptr<PaymentRequestManager> owner_;
    std::weak_ptr<Payment> payment_;
};

}  // namespace obrix
