#pragma once

#include <memory>

#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Model/Messages/Response/PaymentResponse.h>
#include <obrix/Model/Service/PaymentScheme.h>

namespace obrix {

// How every screen reports to the entry object; called on the main thread.
class PaymentModalViewDelegate {
public:
    virtual ~PaymentModalViewDelegate() = default;
    // The payer chose this payment service.
    virtual void onPaymentSelected(std::shared_ptr<PaymentScheme> scheme) = 0;
    // The flow ends with this error.
    virtual void onPaymentSchemeFetched(std::shared_ptr<QUARNError> error) = 0;
    // The payment's outcome: a result or an error.
    virtual void onPaymentResult(std::shared_ptr<PaymentResponse> response, std::shared_ptr<QUARNError> error) = 0;
};

}  // namespace obrix
