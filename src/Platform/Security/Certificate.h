#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <openssl/types.h>

#include <obrix/Platform/Security/SecKey.h>
#include <obrix/Platform/Security/SecStatus.h>

namespace obrix::platform {

// An X.509 certificate. Reading its key makes no trust decision.
class Certificate {
public:
    // Nothing for bytes that are not exactly one DER certificate.
    static std::shared_ptr<Certificate> createWithData(const std::vector<std::uint8_t>& der);
    // Takes over a crypto-library certificate.
    static std::shared_ptr<Certificate> adopt(X509* certificate);

    ~Certificate();
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;

    // The certificate's RSA public key; nothing, with a non-zero status, for a key of another type.
    std::shared_ptr<SecKey> copyPublicKey(OSStatus* status) const;

private:
    explicit Certificate(X509* certificate) : certificate_(certificate) {}
    X509* certificate_;
};

}  // namespace obrix::platform
