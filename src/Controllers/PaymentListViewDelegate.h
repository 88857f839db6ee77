#pragma once

#include <memory>

#include <obrix/Model/Service/PaymentScheme.h>

namespace obrix {

// How the scheme list reports a tapped row to the chooser; called on the main thread.
class PaymentListViewDelegate {
public:
    virtual ~PaymentListViewDelegate() = default;
    virtual void onPaymentTypeClicked(std::shared_ptr<PaymentScheme> scheme) = 0;
};

}  // namespace obrix
