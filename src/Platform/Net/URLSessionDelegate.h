#pragma once

#include <functional>
#include <string>

typedef void CURL;
typedef struct x509_store_ctx_st X509_STORE_CTX;

namespace obrix::platform {

// How a connection's authentication challenge is answered (the values of the platform's enumeration).
enum class URLSessionAuthChallengeDisposition : int {
    UseCredential = 0,
    PerformDefaultHandling = 1,
    CancelAuthenticationChallenge = 2,
    RejectProtectionSpace = 3,
};

extern const std::string URLAuthenticationMethodServerTrust;
extern const std::string URLAuthenticationMethodClientCertificate;

struct URLAuthenticationChallenge {
    std::string authenticationMethod;
    // The host name (or address) the connection was made to.
    std::string host;
    // The presented chain with the trust store to evaluate it against; null when none came.
    X509_STORE_CTX* serverTrust = nullptr;
};

// (disposition, credential): the credential is the evaluated trust, or null.
using URLChallengeCompletion = std::function<void(URLSessionAuthChallengeDisposition, X509_STORE_CTX*)>;

// Answers the authentication challenges of a transfer's connections, on the transfer's worker. The server
// is accepted only when the answer uses a credential; a client-certificate request gets none sent whatever
// the answer.
class URLSessionDelegate {
public:
    virtual ~URLSessionDelegate() = default;
    virtual void URLSession(CURL* session, const URLAuthenticationChallenge& challenge,
                            const URLChallengeCompletion& completionHandler) = 0;
};

}  // namespace obrix::platform
