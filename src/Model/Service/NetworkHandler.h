#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Util/Bytes.h>

#include "Model/Messages/Request/Payment3DRequest.h"
#include "Model/Messages/Request/PaymentQRRequest.h"
#include "Model/Messages/Response/Payment3DResponse.h"
#include "Model/Messages/Response/ServiceResponse.h"

typedef void CURL;
typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace obrix {

// The framework's only HTTP client: POSTs the three gateway requests over HTTPS and answers the
// server-trust check of its own connections.
//
// Every request runs on a worker of its own (its request queue): the transfer, the completion, the
// answer parsing and the handler all run there, never on the main thread. Requests share nothing:
// each has its own easy handle and connection, no cookies, cache, stored credentials or TLS sessions,
// and the connection is closed when the request ends. The only shared state is the atomic trust flag.
// A request that cannot be built calls its handler on the caller's thread before returning.
//
// Made with std::make_shared: a request in flight keeps its handler object alive until it completes.
class NetworkHandler : public std::enable_shared_from_this<NetworkHandler> {
public:
    // (error, body, hmac, keyId): body and the two header values only on success.
    using TransportHandler = std::function<void(std::shared_ptr<QUARNError>, std::optional<Bytes>,
                                                std::optional<std::string>, std::optional<std::string>)>;
    using ServiceListHandler = std::function<void(std::shared_ptr<QUARNError>, std::shared_ptr<ServiceResponse>)>;
    using QRHandler = std::function<void(std::shared_ptr<QUARNError>, std::optional<std::string>)>;
    using Payment3DHandler = std::function<void(std::shared_ptr<QUARNError>, std::shared_ptr<Payment3DResponse>)>;

    // One request as the transport sends it, always as a POST.
    struct URLRequest {
        std::string url;
        // In sending order; an empty value is sent as an empty field.
        std::vector<std::pair<std::string, std::string>> headers;
        Bytes body;
        // Seconds without any bytes moving before the request ends as timed out.
        double timeoutInterval = 70;
    };

    // How a connection's authentication challenge is answered (the values of the platform's enumeration).
    enum class AuthChallengeDisposition : int {
        UseCredential = 0,
        PerformDefaultHandling = 1,
        CancelAuthenticationChallenge = 2,
        RejectProtectionSpace = 3,
    };

    static const std::string authenticationMethodServerTrust;
    static const std::string authenticationMethodClientCertificate;

    struct AuthenticationChallenge {
        std::string authenticationMethod;
        // The host name (or address) the connection was made to.
        std::string host;
        // The presented chain with the trust store to evaluate it against; null when none came.
        X509_STORE_CTX* serverTrust = nullptr;
    };
    // (disposition, credential): the credential is the evaluated trust, or null.
    using ChallengeCompletion = std::function<void(AuthChallengeDisposition, X509_STORE_CTX*)>;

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
    void URLSession(CURL* session, const AuthenticationChallenge& challenge, const ChallengeCompletion& completionHandler);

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
