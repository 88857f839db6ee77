/*
 * Sends requests through the real gateway client to the service list, QR and card endpoints and
 * records what each handler was given. Every send helper returns a Sent whose recorder is shared
 * with the handler, so a test can wait for the answer after the call has returned. QR and card
 * requests depend on an earlier service-list answer: openTransaction() gets one, and the request
 * builders take its transaction value and, for a card, its RSA key. sendTo() chains these steps
 * for a scenario, while sendWithoutTransaction() skips them.
 */
#pragma once

// The gateway client's suites against the sandbox gateway: requests to each endpoint, what their handlers
// were given, and scenarios aimed at each endpoint.
#include <optional>
#include <string>
#include <strings.h>

#include <nlohmann/json.hpp>

#include "Model/Messages/Request/Payment3DRequest.h"
#include "Model/Messages/Request/PaymentQRRequest.h"
#include "Model/Messages/Request/RequestQRInfo.h"
#include "Model/Service/NetworkHandler.h"
#include "support/ServiceTestSupport.h"
#include "Security/RSA/RSAWrapper.h"
#include "Util/Util.h"
#include "support/SandboxGateway.h"

namespace obrix::test {

using Cards = SandboxGateway::Cards;
using Merchant = SandboxGateway::Merchant;
using nlohmann::json;

// A new endpoint also needs a case in nameOf, stageOf, sendTo and sendWithoutTransaction, and an
// entry in kEndpoints.
enum class Endpoint { serviceList, qr, card };

inline const char* nameOf(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::serviceList: return "service list";
        case Endpoint::qr: return "QR payload";
        case Endpoint::card: return "card submission";
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // can warn when an enumerator has no case.
    return "";
}

// The first part of an error code, which codes() joins with the rest.
inline const char* stageOf(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::serviceList: return "2100";
        case Endpoint::qr: return "2500";
        case Endpoint::card: return "2300";
    }
    return "";
}

// What one request's handler was given.
struct Answer {
    // The error's codes, as codesOf gives them. Of the three fields below, a handler fills only
    // its own endpoint's; the others stay empty.
    std::optional<Codes> error;
    std::shared_ptr<ServiceResponse> service;
    std::optional<std::string> qrData;
    std::shared_ptr<Payment3DResponse> card;
};

struct Sent {
    // Held by shared_ptr because a copy of Sent and the handler must see the same recorder.
    std::shared_ptr<Recorder<Answer>> answers = Recorder<Answer>::make();
    // True when the handler had already been called when the operation returned.
    bool answeredBeforeReturn = false;
};

// Headers the gateway saw, found whatever the letter case of their names.
inline std::optional<std::string> receivedHeader(const json& record, const std::string& name) {
    // A record without "headers" throws from at(), which fails the test rather than passing for an
    // absent header. The first name that matches wins.
    for (const auto& [key, value] : record.at("headers").items())
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value.get<std::string>();
    return std::nullopt;
}

class GatewayClientSuite : public SandboxSuite {
protected:
    // The optionals go to the client unchanged, so a test can leave out the key, the signature or
    // the request to see how the client answers.
    Sent sendServiceList(const std::optional<std::string>& apiKey, const std::optional<std::string>& hmac,
                         const std::optional<std::string>& txnReq) {
        Sent sent;
        // The handler captures this copy of the pointer, so an answer that arrives after the test
        // has dropped its Sent still has a recorder to land in.
        auto answers = sent.answers;
        client_->getServiceListWithApiKey(apiKey, hmac, txnReq,
                                          [answers](std::shared_ptr<QUARNError> error,
                                                    std::shared_ptr<ServiceResponse> response) {
                                              answers->add({codesOf(error), response, std::nullopt, nullptr});
                                          });
        // Read straight after the call, before any waiting; later it could no longer tell an
        // answer given inside the call from one that followed.
        sent.answeredBeforeReturn = answers->count() > 0;
        return sent;
    }

    // Signs the very string it sends, so the request is valid for the merchant unless the caller
    // passes another secret.
    Sent sendServiceList(const Merchant& merchant, const std::string& txnReq = transactionRequest()) {
        return sendServiceList(merchant.keyId, SandboxGateway::hmacFor(txnReq, merchant.secret), txnReq);
    }

    // The service-list answer for the merchant, made through the client itself.
    std::shared_ptr<ServiceResponse> openTransaction(const Merchant& merchant) {
        auto sent = sendServiceList(merchant);
        // Null when no answer came in time. The service can be null after an answer too, when the
        // handler was given an error, and the request builders accept both.
        if (!sent.answers->waitFor(1)) return nullptr;
        return sent.answers->first().service;
    }

    // Only error and qrData are filled in the answer; the order of the braces follows Answer's
    // fields.
    Sent sendQR(const std::shared_ptr<PaymentQRRequest>& request) {
        Sent sent;
        auto answers = sent.answers;
        client_->makeQRPayment(request, [answers](std::shared_ptr<QUARNError> error, std::optional<std::string> qr) {
            answers->add({codesOf(error), nullptr, qr, nullptr});
        });
        sent.answeredBeforeReturn = answers->count() > 0;
        return sent;
    }

    Sent sendCard(const std::shared_ptr<Payment3DRequest>& request) {
        Sent sent;
        auto answers = sent.answers;
        client_->make3DPayment(request, [answers](std::shared_ptr<QUARNError> error,
                                                  std::shared_ptr<Payment3DResponse> response) {
            answers->add({codesOf(error), nullptr, std::nullopt, response});
        });
        sent.answeredBeforeReturn = answers->count() > 0;
        return sent;
    }

    // With a null answer the two transaction values become "none", so the request can still be
    // built and sent when no transaction was opened.
    static std::shared_ptr<PaymentQRRequest> qrRequestFor(const std::shared_ptr<ServiceResponse>& answer) {
        RequestQRInfo info(answer ? answer->txnRand() : "none", answer ? answer->quarnTxnRef() : "none",
                           "SBX-QR-0001", "I", "QR");
        return std::make_shared<PaymentQRRequest>("1", info.dictionary(), Util::getDeviceInfo());
    }

    static std::shared_ptr<Payment3DRequest> cardRequestFor(const std::shared_ptr<ServiceResponse>& answer,
                                                            const std::string& cardNo = Cards::approved,
                                                            const std::string& cvv = "123") {
        // The plain text is "cardNo=" and the number, then ",cvv=123" by default, encrypted with
        // the key from this transaction's answer. Without an answer there is no key, so a fixed
        // text takes the place of the encrypted one.
        std::string enc = answer ? RSAWrapper().performRSAEncryptionForData("cardNo=" + cardNo + ",cvv=" + cvv,
                                                                           answer->rsaModulus(), answer->rsaExponent())
                                 : "RSA00";
        return std::make_shared<Payment3DRequest>(answer ? answer->txnRand() : "none", "", "12", "2030", "", enc,
                                                  nlohmann::ordered_json("ORDER-1"), "SBX-CC-0001", "CC",
                                                  Util::getDeviceInfo(), std::nullopt);
    }

    // One request to the endpoint for a scenario aimed at it; the later two first open a transaction.
    Sent sendTo(Endpoint endpoint, const std::string& scenario) {
        switch (endpoint) {
            case Endpoint::serviceList: return sendServiceList(SandboxGateway::scenario(scenario));
            // Runs from the inside out: the scenario's merchant opens a transaction, waits for the
            // answer, and only then is the QR request built from it. The second argument aims the
            // scenario at this later step, so that opening can succeed first.
            case Endpoint::qr: return sendQR(qrRequestFor(openTransaction(SandboxGateway::scenario(scenario, "qr"))));
            case Endpoint::card:
                return sendCard(cardRequestFor(openTransaction(SandboxGateway::scenario(scenario, "pan"))));
        }
        return {};
    }

    // A request whose message is well formed but never reaches a gateway.
    Sent sendWithoutTransaction(Endpoint endpoint) {
        // The null answer makes the builders use their fixed values, so no earlier request is
        // needed. The service list needs no transaction and is sent as usual.
        switch (endpoint) {
            case Endpoint::serviceList: return sendServiceList(SandboxGateway::merchant());
            case Endpoint::qr: return sendQR(qrRequestFor(nullptr));
            case Endpoint::card: return sendCard(cardRequestFor(nullptr));
        }
        return {};
    }

    // Joins stage, "-6" and error: for the service list with error "9006" the code is
    // "2100-69006". The action is kept as given.
    static Codes codes(Endpoint endpoint, const std::string& action, const std::string& error) {
        return {std::string(stageOf(endpoint)) + "-6" + error, action};
    }

    // The test framework builds a new fixture for each test, so each has a client of its own.
    std::shared_ptr<NetworkHandler> client_ = std::make_shared<NetworkHandler>();
};

// For tests that loop over the endpoints; one left out here would go untested without a sign.
inline constexpr Endpoint kEndpoints[] = {Endpoint::serviceList, Endpoint::qr, Endpoint::card};

}  // namespace obrix::test
