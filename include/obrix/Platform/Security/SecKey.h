#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <openssl/types.h>

#include <obrix/Platform/Security/SecStatus.h>

namespace obrix::platform {

enum class KeyClass { Public, Private };

// An RSA key, public or private, for PKCS #1 v1.5 operations on single blocks. Whoever receives one owns it.
// One key is not used from two threads at once.
class SecKey {
public:
    // A key from PKCS #1 DER: RSAPublicKey for the public class, RSAPrivateKey for the private class.
    // Nothing when the data does not read as that; then error (when given) describes why.
    static std::shared_ptr<SecKey> createWithData(const std::vector<std::uint8_t>& data, KeyClass keyClass,
                                                  std::string* error);
    // Takes over a crypto-library RSA key; nothing for another key type.
    static std::shared_ptr<SecKey> adopt(EVP_PKEY* key, KeyClass keyClass);

    ~SecKey();
    SecKey(const SecKey&) = delete;
    SecKey& operator=(const SecKey&) = delete;

    KeyClass keyClass() const { return keyClass_; }
    // k: the modulus length in bytes.
    std::size_t blockSize() const;
    // The key as PKCS #1 DER, in the form createWithData takes.
    std::optional<std::vector<std::uint8_t>> externalRepresentation() const;

    // One block each, PKCS #1 v1.5. The out-length is the output capacity on the way in and the count
    // written on the way out.
    OSStatus encrypt(const std::uint8_t* plain, std::size_t plainLength, std::uint8_t* cipher,
                     std::size_t* cipherLength) const;
    OSStatus decrypt(const std::uint8_t* cipher, std::size_t cipherLength, std::uint8_t* plain,
                     std::size_t* plainLength) const;
    // Type-1 blocks over the bytes themselves, without a digest header.
    OSStatus rawSign(const std::uint8_t* data, std::size_t dataLength, std::uint8_t* signature,
                     std::size_t* signatureLength) const;
    OSStatus rawVerify(const std::uint8_t* data, std::size_t dataLength, const std::uint8_t* signature,
                       std::size_t signatureLength) const;

private:
    friend class SecKeyOperation;  // block-wise callers' one set-up for many blocks

    SecKey(EVP_PKEY* key, KeyClass keyClass) : key_(key), keyClass_(keyClass) {}

    EVP_PKEY* key_;
    KeyClass keyClass_;
};

}  // namespace obrix::platform
