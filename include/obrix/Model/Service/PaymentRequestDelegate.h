#pragma once

#include <memory>

#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Model/Messages/Response/PaymentResponse.h>

namespace obrix {

// The merchant's delegate: hears the one outcome of a payment, on the main thread.
class PaymentRequestDelegate {
public:
    virtual ~PaymentRequestDelegate() = default;
    // A DebitCreditResponse for a card or direct-debit payment, a NonDebitCreditResponse for a QR payment.
    virtual void onResult(std::shared_ptr<PaymentResponse> response) = 0;
    virtual void onFailure(std::shared_ptr<QUARNError> error) = 0;
};

}  // namespace obrix
