#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Model/Service/PaymentScheme.h>

#include "Model/Messages/Response/Payment3DResponse.h"
#include "Model/Service/NetworkHandler.h"
#include "Model/Service/SessionData.h"
#include "Model/Service/SessionSetupError.h"
#include "Util/SharedSlot.h"

namespace obrix {

class PaymentRequestDelegate;

// The process-wide payment service: holds the current payment and its gateway client, composes the
// gateway requests from the payment and what the screens hand in, and passes each outcome to exactly
// one of a success and a failure callback.
//
// Failures found before a request is sent, the direct-debit start and the encryption answer on the
// caller's thread before returning; every other callback comes on the request's own queue, never the
// main thread. One payment runs at a time; the current payment is read and replaced under a lock.
class PaymentManager {
public:
    using FailureCallback = std::function<void(std::shared_ptr<QUARNError>)>;
    using SchemesCallback = std::function<void(std::shared_ptr<PaymentSchemeList>)>;
    using TextCallback = std::function<void(std::optional<std::string>)>;
    using Payment3DCallback = std::function<void(std::shared_ptr<Payment3DResponse>)>;

    // The one payment manager with its gateway client, made on first use even when threads race.
    static std::shared_ptr<PaymentManager> sharedInstance();

    PaymentManager() = default;

    // Opens a payment, replacing the current one. Throws SessionSetupError (carrying "8001") when the
    // request text is absent, not JSON, not an object, or its "msg" is not an object; the new payment
    // is current all the same, without a transaction reference.
    void setCheckOutInfoWithApiKey(const std::optional<std::string>& apiKey, const std::optional<std::string>& hmac,
                                   const std::optional<std::string>& txnReq);

    // The current answer's own scheme list; a new empty list before there is an answer.
    std::shared_ptr<PaymentSchemeList> getPaymentScheme() const;

    // Fetches the service list for the current payment and keeps the answer in it. An answer that comes
    // after a newer payment was opened is dropped: it reaches no payment, and failure gets
    // (2100, 1, 8001), as the payment it was asked for is no longer open.
    void getPaymentServiceWithSuccess(SchemesCallback success, FailureCallback failure);

    std::shared_ptr<PaymentSchemeList> getCardPaymentScheme() const;

    // Fetches the QR payload for the operator's wallet scheme.
    void makeQRPaymentWithPaymentType(const std::shared_ptr<PaymentScheme>& scheme, TextCallback callback,
                                      FailureCallback failure);

    // Hands back the answer's random transaction value at once; the scheme is not read.
    void makeDebitPayment(const std::shared_ptr<PaymentScheme>& scheme, TextCallback callback, FailureCallback failure);

    // Submits a card payment with the encrypted card data.
    void make3DSPayment(const std::shared_ptr<PaymentScheme>& scheme, const std::optional<std::string>& cardHolderName,
                        const std::optional<std::string>& expiryMonth, const std::optional<std::string>& expiryYear,
                        const std::optional<std::string>& consumerEmail, const std::optional<std::string>& encryptInfo,
                        Payment3DCallback callback, FailureCallback failure);

    // "RSA" and the hexadecimal ciphertext of "cardNo=…,cvv=…" under the answer's key, the empty text
    // when the key cannot be used, nothing without an answer. The delegate is not read.
    std::optional<std::string> encryptCreditInfo(const std::string& cardNumber, const std::string& cvv,
                                                 const std::shared_ptr<PaymentRequestDelegate>& paymentHandler) const;

    std::shared_ptr<NetworkHandler> apiHandler() const { return apiHandler_.load(); }
    void setApiHandler(std::shared_ptr<NetworkHandler> value) { apiHandler_.store(std::move(value)); }
    std::shared_ptr<SessionData> sessionData() const { return current_->session.load(); }
    void setSessionData(std::shared_ptr<SessionData> value) { current_->session.store(std::move(value)); }

private:
    // Held apart from the manager, so that an answer arriving after a manager is gone finds it still.
    struct CurrentPayment {
        SharedSlot<SessionData> session;
    };

    // The current payment's answer, or null.
    std::shared_ptr<ServiceResponse> answer() const;

    std::shared_ptr<CurrentPayment> current_ = std::make_shared<CurrentPayment>();
    SharedSlot<NetworkHandler> apiHandler_;
};

}  // namespace obrix
