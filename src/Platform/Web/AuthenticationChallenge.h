#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

enum AuthenticationChallengeDisposition : std::int64_t {
    AuthenticationChallengeDispositionUseCredential = 0,
    AuthenticationChallengeDispositionPerformDefaultHandling = 1,
    AuthenticationChallengeDispositionCancelAuthenticationChallenge = 2,
    AuthenticationChallengeDispositionRejectProtectionSpace = 3,
};

// How a protection space asks for proof: the server's certificate (server trust), or the HTTP schemes.
enum AuthenticationMethod : std::int32_t {
    AuthenticationMethodServerTrust = 0,
    AuthenticationMethodHTTPBasic = 1,
    AuthenticationMethodHTTPDigest = 2,
    AuthenticationMethodOther = 3,
};

// A challenge of a load: a server-trust challenge carries the server's host and the certificate chain it
// presented; an HTTP authentication challenge (a page that answered 401 or 407) carries the realm.
class AuthenticationChallenge : public Object {
public:
    AuthenticationChallenge(std::string host, std::uint16_t port, std::size_t certificateCount)
        : host_(std::move(host)), port_(port), certificateCount_(certificateCount) {}
    // An HTTP authentication challenge; answered with the use-credential disposition and no credential (the
    // only credential there is here) or default handling, the load goes on without one.
    AuthenticationChallenge(std::string host, std::uint16_t port, AuthenticationMethod method, std::string realm)
        : host_(std::move(host)), port_(port), certificateCount_(0), method_(method), realm_(std::move(realm)) {}

    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }
    AuthenticationMethod authenticationMethod() const { return method_; }
    const std::string& realm() const { return realm_; }
    bool hasServerTrust() const { return method_ == AuthenticationMethodServerTrust; }
    // The number of certificates in the server's trust (the chain it sent).
    std::size_t serverTrustCertificateCount() const { return certificateCount_; }

private:
    std::string host_;
    std::uint16_t port_;
    std::size_t certificateCount_;
    AuthenticationMethod method_ = AuthenticationMethodServerTrust;
    std::string realm_;
};

}  // namespace obrix::platform
