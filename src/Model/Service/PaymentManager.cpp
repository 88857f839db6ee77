/*
 * Opens a payment from the merchant's texts and then builds each gateway request from what that
 * payment holds. setCheckOutInfoWithApiKey has to run first and getPaymentServiceWithSuccess next,
 * because the QR, debit, card and encryption steps take their transaction values or key from the
 * stored answer and give up without one. Each step takes the session or its answer once at its
 * start, so a payment opened in between cannot mix two payments' values in one request. Replies
 * come back through handlers that own their callbacks and do not refer to the manager.
 */
#include "Model/Service/PaymentManager.h"

#include <mutex>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Model/Service/ServiceType.h>
#include <obrix/Util/Logger.h>

#include "Model/Error/ErrorCodeHandler.h"
#include "Model/Messages/Request/Payment3DRequest.h"
#include "Model/Messages/Request/PaymentQRRequest.h"
#include "Model/Messages/Request/RequestQRInfo.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Security/RSA/RSAWrapper.h"
#include "Util/Util.h"

namespace obrix {

namespace {

// The action part is the same for every failure built here; only stage and entry tell them apart.
// OpeningPayment with MissingInput, for instance, is the (2100, 1, 8001) that the header promises.
std::shared_ptr<QUARNError> failureOf(StageEntry stage, ErrorEntry error) {
    return tableError(stage, ActionEntry::One, error);
}

// A gateway client handler that hands an error to failure unchanged and an answer to callback; a
// completion with neither is a missing answer.
template <typename Value, typename Callback>
auto passOn(Callback callback, PaymentManager::FailureCallback failure, StageEntry stage) {
    // The handler owns both callbacks and the stage, since it runs after the function that made it
    // has returned. For a text answer the test is for an absent optional, so a present but empty
    // text still goes to callback.
    return [callback = std::move(callback), failure = std::move(failure), stage](std::shared_ptr<QUARNError> error,
                                                                                 Value value) {
        // The error is tested first, so it wins if a completion brings both an error and a value.
        if (error)
            failure(std::move(error));
        else if (!value)
            failure(failureOf(stage, ErrorEntry::AnswerUnreadable));
        else
            callback(std::move(value));
    };
}

// The merchant's transaction reference ("msg"."merchantTxnRef"), or nothing; throws for a request text
// that cannot be read.
std::optional<nlohmann::ordered_json> readMerchantTxnRef(const std::optional<std::string>& txnReq) {
    // A missing request text is an error, while a readable request without "msg" or without the
    // reference is accepted. So {"msg":{"merchantTxnRef":"A1"}} gives "A1", {"msg":{}} gives
    // nothing, and both [1] and {"msg":[]} throw.
    if (!txnReq) throw SessionSetupError();
    // Read with bounded nesting before anything is copied: the reference is copied and later printed.
    auto parsed = platform::JSONSerialization::JSONObjectWithData<nlohmann::ordered_json>(*txnReq);
    if (!parsed || !parsed->is_object()) throw SessionSetupError();
    auto& request = *parsed;
    auto msg = request.find("msg");
    if (msg == request.end()) return std::nullopt;
    if (!msg->is_object()) throw SessionSetupError();
    auto reference = msg->find("merchantTxnRef");
    if (reference == msg->end()) return std::nullopt;
    return *reference;
}

}  // namespace

// The lock covers creation and the setting of the gateway client together, so a racing thread
// cannot receive a manager whose client is still unset.
std::shared_ptr<PaymentManager> PaymentManager::sharedInstance() {
    static std::recursive_mutex lock;
    static std::shared_ptr<PaymentManager> instance;
    std::lock_guard guard(lock);
    if (!instance) {
        instance = std::make_shared<PaymentManager>();
        instance->setApiHandler(std::make_shared<NetworkHandler>());
    }
    return instance;
}

void PaymentManager::setCheckOutInfoWithApiKey(const std::optional<std::string>& apiKey,
                                               const std::optional<std::string>& hmac,
                                               const std::optional<std::string>& txnReq) {
    Logger::printLog(LogLevel::General, "[PaymentManager] Set check out info");
    // The session starts with a null answer, so the service list has to be fetched again for each
    // payment before a payment step can succeed.
    auto session = std::make_shared<SessionData>(apiKey, hmac, txnReq, nullptr);
    bool readable = true;
    try {
        // Written before the session is published: unlike the answer, the reference is a plain
        // field without a lock, and other threads can reach it once the session is current.
        session->setMerchantTxnRef(readMerchantTxnRef(txnReq));
    } catch (const SessionSetupError&) {
        // The error is only noted here and thrown after the session has been stored; throwing at
        // once would leave the previous payment current.
        readable = false;
    }
    // The new payment is current even when its request text cannot be read.
    setSessionData(session);
    if (!readable) throw SessionSetupError();
}

// Gives null both when no payment was opened and when its answer has not arrived; callers treat
// the two alike.
std::shared_ptr<ServiceResponse> PaymentManager::answer() const {
    auto session = sessionData();
    return session ? session->response() : nullptr;
}

// Never returns null: an answer that carries no list also yields an empty one. That list is made
// anew for each call, so entries added to it are seen by nobody else.
std::shared_ptr<PaymentSchemeList> PaymentManager::getPaymentScheme() const {
    auto response = answer();
    if (response && response->payments()) return response->payments();
    return std::make_shared<PaymentSchemeList>();
}

std::shared_ptr<PaymentSchemeList> PaymentManager::getCardPaymentScheme() const { return getPaymentScheme(); }

void PaymentManager::getPaymentServiceWithSuccess(SchemesCallback success, FailureCallback failure) {
    Logger::printLog(LogLevel::General, "[PaymentManager] Get service list");
    const StageEntry stage = StageEntry::OpeningPayment;
    auto requested = sessionData();
    if (!requested) {
        failure(failureOf(stage, ErrorEntry::MissingInput));
        return;
    }
    // The handler captures current_ and not this, so it works after the manager is gone. Holding
    // requested keeps that session alive, so its address cannot be reused and comparing pointers
    // is enough to recognise it: if A asks and B is opened before the reply, the current session
    // is B, not A, and A's failure callback runs.
    apiHandler()->getServiceListWithApiKey(
        requested->apiKey(), requested->hmac(), requested->txnReq(),
        [current = current_, requested, success = std::move(success), failure = std::move(failure)](
            std::shared_ptr<QUARNError> error, std::shared_ptr<ServiceResponse> response) {
            if (error) {
                failure(std::move(error));
            } else if (!response) {
                failure(failureOf(stage, ErrorEntry::AnswerUnreadable));
            } else if (current->session.load() != requested) {
                // A newer payment was opened meanwhile: this answer belongs to none that is open.
                failure(failureOf(stage, ErrorEntry::MissingInput));
            } else {
                // Stored in the session that asked, not in whichever is current, so a payment
                // opened just after the comparison still cannot receive this answer. It is stored
                // before success runs, so that the callback can already start a payment step or
                // read the scheme list.
                requested->setResponse(response);
                success(response->payments());
            }
        });
}

void PaymentManager::makeQRPaymentWithPaymentType(const std::shared_ptr<PaymentScheme>& scheme, TextCallback callback,
                                                  FailureCallback failure) {
    Logger::printLog(LogLevel::General, "[QUARNPaymentManager] Make QR Payment");
    const StageEntry stage = StageEntry::QrWallet;
    auto response = answer();
    // The null checks must stay ahead of the name comparison, which dereferences both pointers.
    // Other QR wallets are refused as well: a scheme derived from "APS_SGD_ALIPAY" has a different
    // name and fails here without a request.
    if (!scheme || !scheme->serviceType() || scheme->serviceType()->name() != entryOf(ServiceTypeEntry::QuarnPay) ||
        !response) {
        failure(failureOf(stage, ErrorEntry::CannotMakeRequest));
        return;
    }
    RequestQRInfo info(response->txnRand(), response->quarnTxnRef(), scheme->quarnMid(), "I", "QR");
    auto request = std::make_shared<PaymentQRRequest>("1", info.dictionary(), Util::getDeviceInfo());
    apiHandler()->makeQRPayment(request, passOn<std::optional<std::string>>(std::move(callback), std::move(failure), stage));
}

void PaymentManager::makeDebitPayment(const std::shared_ptr<PaymentScheme>&, TextCallback callback,
                                      FailureCallback failure) {
    // Nothing is sent for direct debit; the missing answer is the one failure this step can
    // report.
    auto response = answer();
    if (!response) {
        failure(failureOf(StageEntry::DirectDebit, ErrorEntry::CannotMakeRequest));
        return;
    }
    callback(response->txnRand());
}

void PaymentManager::make3DSPayment(const std::shared_ptr<PaymentScheme>& scheme,
                                    const std::optional<std::string>& cardHolderName,
                                    const std::optional<std::string>& expiryMonth,
                                    const std::optional<std::string>& expiryYear,
                                    const std::optional<std::string>& consumerEmail,
                                    const std::optional<std::string>& encryptInfo, Payment3DCallback callback,
                                    FailureCallback failure) {
    const StageEntry stage = StageEntry::CardPayment;
    // The session is kept, not just its answer, because the request needs the answer's values and
    // the merchant's reference, and both must belong to the same payment.
    auto session = sessionData();
    auto response = session ? session->response() : nullptr;
    if (!response || !scheme) {
        failure(failureOf(stage, ErrorEntry::CannotMakeRequest));
        return;
    }
    // Holder, expiry, e-mail and encrypted text are passed on unchecked, absent ones included;
    // checking them is left to the caller.
    auto request = std::make_shared<Payment3DRequest>(response->txnRand(), cardHolderName, expiryMonth, expiryYear,
                                                      consumerEmail, encryptInfo, session->merchantTxnRef(),
                                                      scheme->quarnMid(), "CC", Util::getDeviceInfo(), std::nullopt);
    apiHandler()->make3DPayment(request,
                                passOn<std::shared_ptr<Payment3DResponse>>(std::move(callback), std::move(failure), stage));
}

std::optional<std::string> PaymentManager::encryptCreditInfo(const std::string& cardNumber, const std::string& cvv,
                                                             const std::shared_ptr<PaymentRequestDelegate>&) const {
    auto response = answer();
    if (!response) return std::nullopt;
    // Card 4111 with code 123 becomes "cardNo=4111,cvv=123" before encryption. The key is that of
    // the answer current now, while make3DSPayment reads the session again, so the same payment
    // must be open for both calls if key and transaction value are to match.
    return RSAWrapper().performRSAEncryptionForData("cardNo=" + cardNumber + ",cvv=" + cvv, response->rsaModulus(),
                                                    response->rsaExponent());
}

}  // namespace obrix
