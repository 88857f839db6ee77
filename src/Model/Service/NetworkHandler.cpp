/*
 * Sends three kinds of gateway request and turns each outcome into a result or an error for the
 * caller's handler. Each operation checks its input, builds a request and gives it to
 * postMessageWithUrlRequest. When the transfer ends, outcomeOf repacks the reply and
 * completeTransfer either picks an error or hands on the body. The operation's own lambda then
 * adds its stage to that error or passes the body to a MessageHandler parser. URLSession stands
 * beside this path and decides whether a connection's server certificate is accepted.
 */
#include "Model/Service/NetworkHandler.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Util/Logger.h>
#include <obrix/Util/Settings.h>

#include "Model/Error/ErrorCodeHandler.h"
#include "Model/Handler/MessageHandler.h"
#include "Platform/Net/TrustStore.h"
#include "Util/Describe.h"

namespace obrix {

namespace {

// For requests that never reach the transport. The stage goes in here directly, so callers do not
// pass this error through updateStageCode as they do with errors from completeTransfer.
std::shared_ptr<QUARNError> cannotBeMade(StageEntry stage) {
    return tableError(stage, ActionEntry::One, ErrorEntry::CannotMakeRequest);
}

std::optional<Bytes> prettyJson(const nlohmann::ordered_json& object) {
    try {
        // dump throws when a string is not valid UTF-8, which is why text supplied by a caller can
        // fail here.
        std::string text = object.dump(4);
        return Bytes(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        // The exception's kind and number only: its message may quote the offending text.
        std::string what = error.what();
        // For example, a message that starts with [json.exception.type_error.316] has its first
        // bracket closed at index 30, so the first 31 characters are logged and the rest is cut.
        auto close = what.find(']');
        Logger::printLog(LogLevel::GatewayError,
            "Err construct JSON = " + (close == std::string::npos ? what : what.substr(0, close + 1)));
        return std::nullopt;
    }
}

// The QR and card messages: JSON both ways.
NetworkHandler::URLRequest messageRequest(const std::string& address, Bytes body) {
    NetworkHandler::URLRequest request;
    request.url = address;
    request.timeoutInterval = Settings::shared().requestTimeoutSeconds;
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    request.body = std::move(body);
    return request;
}

// A finished transfer as the completion steps read it: the kept fields are the gateway's two signature
// fields, in the order postMessageWithUrlRequest asks for them.
NetworkHandler::TransferOutcome outcomeOf(platform::HTTPResponse response) {
    NetworkHandler::TransferOutcome outcome;
    outcome.failed = response.failed;
    outcome.timedOut = response.timedOut;
    outcome.errorDescription = std::move(response.errorDescription);
    outcome.body = std::move(response.body);
    outcome.bodyTooLarge = response.bodyTooLarge;
    outcome.statusCode = response.statusCode;
    // Checked before indexing: with any other number of fields, both signature values stay absent.
    if (response.keptFields.size() == 2) {
        outcome.hmac = std::move(response.keptFields[0]);
        outcome.keyId = std::move(response.keptFields[1]);
    }
    return outcome;
}

}  // namespace

// Sending needs an object of this class, so the transport is initialised before the first request
// goes out.
NetworkHandler::NetworkHandler() { platform::HTTPSTransport::initialise(); }

void NetworkHandler::getServiceListWithApiKey(const std::optional<std::string>& apiKey,
                                              const std::optional<std::string>& hmac,
                                              const std::optional<std::string>& txnReq, ServiceListHandler handler) {
    Logger::printLog(LogLevel::GatewayRequest, "[NetworkHandler] Get service List");
    // A const set from an enumerator can be named in the lambda below without being captured. A
    // stage chosen at run time would have to be captured, since the lambda outlives this call.
    const StageEntry stage = StageEntry::OpeningPayment;
    // A blank HMAC reaches the gateway as no value at all, as an empty one would.
    if (!txnReq || txnReq->empty() || !hmac || platform::HTTPSTransport::trimmedFieldValue(*hmac).empty() ||
        !platform::HTTPSTransport::isSendableFieldValue(*hmac) ||
        (apiKey && !platform::HTTPSTransport::isSendableFieldValue(*apiKey))) {
        handler(cannotBeMade(stage), nullptr);
        return;
    }
    auto address = httpsAddress(Settings::shared().gatewayServiceHost, "/GW2/TxnReqListener");
    if (!address) {
        handler(cannotBeMade(stage), nullptr);
        return;
    }
    // Not made with messageRequest, because this request carries the key and signature headers and
    // sets no Accept header.
    URLRequest request;
    request.url = *address;
    request.timeoutInterval = Settings::shared().requestTimeoutSeconds;
    // An absent key leaves the header out; it does not stop the request.
    if (apiKey) request.headers.emplace_back("KeyId", *apiKey);
    request.headers.emplace_back("hmac", *hmac);
    request.headers.emplace_back("Content-Type", "application/json");
    // The caller's text is sent byte for byte. Parsing it and writing it again could change
    // spacing or key order.
    request.body.assign(txnReq->begin(), txnReq->end());
    Logger::printLog(LogLevel::General, "[NetworkHandler] >> URL : " + *address);

    postMessageWithUrlRequest(std::move(request), [handler = std::move(handler)](
                                                      std::shared_ptr<QUARNError> error, std::optional<Bytes> body,
                                                      std::optional<std::string>, std::optional<std::string>) {
        if (error) {
            handler(ErrorCodeHandler::updateStageCode(entryOf(stage), std::move(error)), nullptr);
            return;
        }
        MessageHandler::parseApiServiceResponse(body, [&](std::shared_ptr<QUARNError> parseError,
                                                          std::shared_ptr<ServiceResponse> answer) {
            handler(std::move(parseError), std::move(answer));
        });
    });
}

void NetworkHandler::makeQRPayment(const std::shared_ptr<PaymentQRRequest>& message, QRHandler handler) {
    Logger::printLog(LogLevel::GatewayRequest, "[NetworkHandler] Make QR Payment");
    const StageEntry stage = StageEntry::QrWallet;
    auto address = httpsAddress(Settings::shared().gatewayWebHost, "/GW2/getApsQrData");
    std::optional<Bytes> body;
    // The body stays absent if there is no address, no message, or the message cannot be written
    // as JSON, so the single test below covers all three. It also guarantees that address holds a
    // value where it is dereferenced later.
    if (address && message) body = prettyJson(message->dictionary());
    if (!body) {
        handler(cannotBeMade(stage), std::nullopt);
        return;
    }
    postMessageWithUrlRequest(messageRequest(*address, std::move(*body)), [handler = std::move(handler)](
                                                      std::shared_ptr<QUARNError> error, std::optional<Bytes> answer,
                                                      std::optional<std::string>, std::optional<std::string>) {
        if (error) {
            handler(ErrorCodeHandler::updateStageCode(entryOf(stage), std::move(error)), std::nullopt);
            return;
        }
        MessageHandler::parseApiQRDataResponse(answer, [&](std::shared_ptr<QUARNError> parseError,
                                                           std::optional<std::string> qrData) {
            handler(std::move(parseError), std::move(qrData));
        });
    });
}

void NetworkHandler::make3DPayment(const std::shared_ptr<Payment3DRequest>& message, Payment3DHandler handler) {
    Logger::printLog(LogLevel::GatewayRequest, "[NetworkHandler] Make 3D Payment");
    const StageEntry stage = StageEntry::CardPayment;
    auto address = httpsAddress(Settings::shared().gatewayWebHost, "/GW2/credit/panSubmit");
    if (!address) {
        handler(cannotBeMade(stage), nullptr);
        return;
    }
    Logger::printLog(LogLevel::GatewayRequest, "[NetworkHandler] URL : " + *address);
    std::optional<Bytes> body;
    if (message) body = prettyJson(message->dictionary());
    if (!body) {
        handler(cannotBeMade(stage), nullptr);
        return;
    }
    postMessageWithUrlRequest(messageRequest(*address, std::move(*body)), [handler = std::move(handler)](
                                                      std::shared_ptr<QUARNError> error, std::optional<Bytes> answer,
                                                      std::optional<std::string> hmac, std::optional<std::string> keyId) {
        if (error) {
            handler(ErrorCodeHandler::updateStageCode(entryOf(stage), std::move(error)), nullptr);
            return;
        }
        MessageHandler::parse3DSResponse(answer, [&](std::shared_ptr<QUARNError> parseError,
                                                     std::shared_ptr<Payment3DResponse> parsed) {
            // A missing response decides that the call failed, whatever the error holds; if a
            // response is there, the handler gets a null error.
            if (!parsed) {
                handler(std::move(parseError), nullptr);
                return;
            }
            // The parser sees only the body, so the response is built again with the two signature
            // values from the headers. Bytes are copied, while 3-D Secure data stays shared with
            // the parsed response.
            auto response = std::make_shared<Payment3DResponse>(parsed->acs(), parsed->data(), hmac, keyId);
            Logger::printLog(LogLevel::General, "[NetworkHandler] Payment Response : " + describe(response.get()));
            handler(nullptr, std::move(response));
        });
    });
}

void NetworkHandler::postMessageWithUrlRequest(URLRequest request, TransportHandler handler) {
    platform::HTTPTransferOptions options;
    options.caFile = Settings::shared().caFile;
    options.maximumBodyBytes = Settings::shared().maximumAnswerBytes;
    options.keptFields = {"hmac", "KeyId"};
    // shared_from_this needs an object already owned by a shared_ptr and throws std::bad_weak_ptr
    // otherwise. The completion captures only the handler, because completeTransfer is static.
    platform::HTTPSTransport::send(std::move(request), std::move(options), shared_from_this(),
                                   [handler = std::move(handler)](platform::HTTPResponse response) {
                                       completeTransfer(outcomeOf(std::move(response)), handler);
                                   });
}

// Calls the handler once on every path. The order of the tests matters: an answer without a body
// is reported as unreadable even if its status is 500, because the body is tested first.
void NetworkHandler::completeTransfer(const TransferOutcome& outcome, const TransportHandler& handler) {
    auto fail = [&](ActionEntry action, ErrorEntry error) {
        handler(tableError(action, error), std::nullopt, std::nullopt, std::nullopt);
    };
    if (outcome.failed) {
        Logger::printLog(LogLevel::GatewayError, "Error : " + outcome.errorDescription);
        // The status is not looked at here, as a failed transfer may have none.
        fail(ActionEntry::One, outcome.timedOut ? ErrorEntry::TimedOut : ErrorEntry::TransportFailed);
        return;
    }
    if (!outcome.body) {
        fail(ActionEntry::Two, ErrorEntry::AnswerUnreadable);
        return;
    }
    Logger::printLog(LogLevel::General, "Status Code: " + std::to_string(outcome.statusCode));
    if (outcome.statusCode == 500 || outcome.statusCode == 403) {
        fail(ActionEntry::One, ErrorEntry::GatewayRefused);
        return;
    }
    if (outcome.statusCode == 200) {
        handler(nullptr, outcome.body, outcome.hmac, outcome.keyId);
        return;
    }
    // Every other status ends here, success codes included: 201, 404 and 502 all give the same
    // error as a broken connection that did not time out.
    fail(ActionEntry::One, ErrorEntry::TransportFailed);
}

// Answers through completionHandler exactly once on each path. Challenges other than server trust
// get the default handling and leave the trust flag as it was.
void NetworkHandler::URLSession(CURL*, const AuthenticationChallenge& challenge,
                                const ChallengeCompletion& completionHandler) {
    Logger::printLog(LogLevel::General, "auth method : " + challenge.authenticationMethod);
    if (challenge.authenticationMethod != authenticationMethodServerTrust) {
        completionHandler(AuthChallengeDisposition::PerformDefaultHandling, nullptr);
        return;
    }
    // Cleared before any check, so both an early return and a failed verification leave the flag
    // false.
    setTrust(false);
    X509_STORE_CTX* serverTrust = challenge.serverTrust;
    if (!serverTrust || !X509_STORE_CTX_get0_cert(serverTrust)) {
        completionHandler(AuthChallengeDisposition::RejectProtectionSpace, nullptr);
        return;
    }
    // The chain must lead to a trusted root, every certificate must be valid now, and the leaf must be
    // issued for the host the connection was made to (a name, or an address).
    bool trusted = false;
    X509_VERIFY_PARAM* policy = X509_STORE_CTX_get0_param(serverTrust);
    // The address form is tried first because it fails on anything that is not an IP address,
    // whereas the name form would also take an address as text and then compare it with DNS names.
    // An empty host sets neither, and the connection is rejected.
    bool hostSet = !challenge.host.empty() && policy &&
                   (X509_VERIFY_PARAM_set1_ip_asc(policy, challenge.host.c_str()) == 1 ||
                    X509_VERIFY_PARAM_set1_host(policy, challenge.host.c_str(), challenge.host.size()) == 1);
    if (hostSet) {
        // Must come before verify: it makes the check refuse a certificate whose extended key
        // usage does not allow server authentication.
        X509_VERIFY_PARAM_set_purpose(policy, X509_PURPOSE_SSL_SERVER);
        trusted = platform::TrustStore::verify(serverTrust);
    }
    auto* chain = X509_STORE_CTX_get0_untrusted(serverTrust);
    // For the log only. Without a chain the count is 1, since the leaf was found above.
    long certificates = chain ? sk_X509_num(chain) : 1;
    Logger::printLog(LogLevel::General, "challenge.protectionSpace.host = " + challenge.host);
    Logger::printLog(LogLevel::General, "CERT COUNT " + std::to_string(certificates));
    if (trusted) {
        setTrust(true);
        completionHandler(AuthChallengeDisposition::UseCredential, serverTrust);
    } else {
        completionHandler(AuthChallengeDisposition::RejectProtectionSpace, nullptr);
    }
}

}  // namespace obrix
