#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Foundation/Object.h"

namespace obrix::platform {

enum AuthenticationChallengeDisposition : std::int64_t {
    AuthenticationChallengeDispositionUseCredential = 0,
    AuthenticationChallengeDispositionPerformDefaultHandling = 1,
    AuthenticationChallengeDispositionCancelAuthenticationChallenge = 2,
    AuthenticationChallengeDispositionRejectProtectionSpace = 3,
};

// A server-trust challenge: the server's host and the certificate chain it presented.
class AuthenticationChallenge : public Object {
public:
    AuthenticationChallenge(std::string host, std::uint16_t port, std::size_t certificateCount)
        : host_(std::move(host)), port_(port), certificateCount_(certificateCount) {}

    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }
    bool hasServerTrust() const { return true; }
    // The number of certificates in the server's trust (the chain it sent).
    std::size_t serverTrustCertificateCount() const { return certificateCount_; }

private:
    std::string host_;
    std::uint16_t port_;
    std::size_t certificateCount_;
};

}  // namespace obrix::platform
