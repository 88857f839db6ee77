#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/Security/SecKey.h>
#include <obrix/Platform/Security/SecStatus.h>

#include "Platform/Security/Certificate.h"

namespace obrix::platform {

// A private key with its certificate.
class Identity {
public:
    Identity(std::shared_ptr<SecKey> privateKey, std::shared_ptr<Certificate> certificate)
        : privateKey_(std::move(privateKey)), certificate_(std::move(certificate)) {}

    OSStatus copyPrivateKey(std::shared_ptr<SecKey>* key) const {
        if (!key) return errSecParam;
        *key = privateKey_;
        return privateKey_ ? errSecSuccess : errSecItemNotFound;
    }
    const std::shared_ptr<Certificate>& certificate() const { return certificate_; }

private:
    std::shared_ptr<SecKey> privateKey_;
    std::shared_ptr<Certificate> certificate_;
};

// One item of an import.
struct ImportItem {
    std::shared_ptr<Identity> identity;
};

// Reads a PKCS #12 file with its password (used for nothing else, never kept): its identity, when it holds
// one. errSecAuthFailed for a wrong password, errSecDecode for bytes that are not PKCS #12.
OSStatus PKCS12Import(const std::vector<std::uint8_t>& data, const std::string& passphrase,
                      std::vector<ImportItem>* items);

}  // namespace obrix::platform
