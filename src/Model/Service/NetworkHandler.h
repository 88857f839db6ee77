#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Util/Bytes.h>

#include "Model/Messages/Request/Payment3DRequest.h"
#include "Model/Messages/Request/PaymentQRRequest.h"
#include "Model/Messages/Response/Payment3DResponse.h"
#include "Model/Messages/Response/ServiceResponse.h"
#include "Platform/Net/HTTPSTransport.h"
#include "Platform/Net/URLSessionDelegate.h"

namespace obrix {

// The framework's only HTTP client: POSTs the three gateway requests over HTTPS (platform::HTTPSTransport),
// maps their outcomes to the gateway's errors and answers the server-trust check of its own connections.
//
// Every request runs on a worker of its own (its request queue): the transfer, the completion, the
// answer parsing and the handler all run there, never on the main thread. Requests share nothing of
// theirs: each has its own easy handle and connection, no cookies, cache, stored credentials or TLS
// sessions, and the connection is closed when the request ends. What they share is the atomic trust flag
// and the process's read-only trust store (platform::TrustStore).
// A request that cannot be built calls its handler on the caller's thread before returning.
//
// Made with std::make_shared: a request in flight keeps its handler object alive until it completes.
class NetworkHandler : public platform::URLSessionDelegate, public std::enable_shared_from_this<NetworkHandler> {
public:
    // (error, body, hmac, keyId): body and the two header values only on success.
    using TransportHandler = std::function<void(std::shared_ptr<QUARNError>, std::optional<Bytes>,
                                                std::optional<std::string>, std::optional<std::string>)>;
    using ServiceListHandler = std::function<void(std::shared_ptr<QUARNError>, std::shared_ptr<ServiceResponse>)>;
    using QRHandler = std::function<void(std::shared_ptr<QUARNError>, std::optional<std::string>)>;
    using Payment3DHandler = std::function<void(std::shared_ptr<QUARNError>, std::shared_ptr<Payment3DResponse>)>;

    // One request as the transport sends it, always as a POST.
    using URLRequest = platform::HTTPRequest;

    using AuthChallengeDisposition = platform::URLSessionAuthChallengeDisposition;
    static constexpr const std::string& authenticationMethodServerTrust = platform::URLAuthenticationMethodServerTrust;
    static constexpr const std::string& authenticationMethodClientCertificate =
        platform::URLAuthenticationMethodClientCertificate;
    using AuthenticationChallenge = platform::URLAuthenticationChallenge;
    using ChallengeCompletion = platform::URLChallengeCompletion;

    // What one finished transfer gave, read before its handle is released.
    struct TransferOutcome {
        // Transport failure: set, with a human-readable description.
        bool failed = false;
        bool timedOut = false;
        std::string errorDescription;
        // The answer's body; absent when the transfer produced no body object at all.
        std::optional<Bytes> body;
        // The body outgrew the answer bound and was dropped: an answer of status 200 reaches its parser
        // as an empty, unreadable body.
        bool bodyTooLarge = false;
        long statusCode = 0;
        std::optional<std::string> hmac;
        std::optional<std::string> keyId;
    };

    NetworkHandler();

    void getServiceListWithApiKey(const std::optional<std::string>& apiKey, const std::optional<std::string>& hmac,
                                  const std::optional<std::string>& txnReq, ServiceListHandler handler);
    void makeQRPayment(const std::shared_ptr<PaymentQRRequest>& request, QRHandler handler);
    void make3DPayment(const std::shared_ptr<Payment3DRequest>& request, Payment3DHandler handler);

    // The common transport: sends the request on a new worker and returns at once. The handler gets
    // stage-less errors; each request operation puts its stage in front.
    void postMessageWithUrlRequest(URLRequest request, TransportHandler handler);

    // The authentication challenge of one connection of one of this client's requests.
    void URLSession(CURL* session, const AuthenticationChallenge& challenge,
                    const ChallengeCompletion& completionHandler) override;

    // The outcome of the latest server-trust evaluation of any of this client's connections. Read by
    // no decision.
    bool trust() const { return trust_.load(); }
    void setTrust(bool value) { trust_.store(value); }

    // The completion steps after the transfer's handle is released: the transport error, the missing
    // body, then the status, mapped to stage-less errors; status 200 hands on the body and headers.
    static void completeTransfer(const TransferOutcome& outcome, const TransportHandler& handler);

private:
    std::atomic<bool> trust_{false};
};

}  // namespace obrix
