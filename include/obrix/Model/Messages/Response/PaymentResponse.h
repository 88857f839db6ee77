#pragma once

namespace obrix {

// The base of the result objects handed to the merchant.
class PaymentResponse {
public:
    virtual ~PaymentResponse() = default;
};

}  // namespace obrix
