#pragma once

#include <optional>
#include <string>

namespace obrix {

// Encrypts card data with the gateway's RSA public key (modulus and exponent as hexadecimal text),
// one PKCS #1 v1.5 block. Every failure gives the empty text; nothing is logged.
class RSAWrapper {
public:
    // One-line Base64 of the encryption of data's bytes before its first NUL.
    std::string performRSAEncryptionForData_(const std::optional<std::string>& data,
                                             const std::optional<std::string>& modulus,
                                             const std::optional<std::string>& exponent) const;
    // "RSA" followed by the 2k lowercase hexadecimal digits of the encryption of data's UTF-8 bytes.
    std::string performRSAEncryptionForData(const std::optional<std::string>& data,
                                            const std::optional<std::string>& modulus,
                                            const std::optional<std::string>& exponent) const;
};

}  // namespace obrix
