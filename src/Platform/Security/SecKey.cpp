#include <obrix/Platform/Security/SecKey.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "Platform/Security/RSAExponent.h"

namespace obrix::platform {

namespace {

constexpr std::size_t kPaddingOverhead = 11;

using Context = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

class ErrorMark {
public:
    ErrorMark() { ERR_set_mark(); }
    ~ErrorMark() { ERR_pop_to_mark(); }
    ErrorMark(const ErrorMark&) = delete;
    ErrorMark& operator=(const ErrorMark&) = delete;
};

enum class Use { Encrypt, Decrypt, Sign, Verify };

Context contextFor(EVP_PKEY* key, Use use) {
    Context context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr), EVP_PKEY_CTX_free);
    if (!context) return context;
    int ready = 0;
    switch (use) {
        case Use::Encrypt: ready = EVP_PKEY_encrypt_init(context.get()); break;
        case Use::Decrypt: ready = EVP_PKEY_decrypt_init(context.get()); break;
        case Use::Sign: ready = EVP_PKEY_sign_init(context.get()); break;
        case Use::Verify: ready = EVP_PKEY_verify_init(context.get()); break;
    }
    if (ready <= 0 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0)
        return Context(nullptr, EVP_PKEY_CTX_free);
    return context;
}

}  // namespace

std::shared_ptr<SecKey> SecKey::createWithData(const std::vector<std::uint8_t>& data, KeyClass keyClass,
                                               std::string* error) {
    ErrorMark mark;
    const unsigned char* p = data.data();
    const long length = static_cast<long>(data.size());
    EVP_PKEY* key = keyClass == KeyClass::Public ? d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, length)
                                                 : d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, length);
    if (!key) {
        if (error)
            *error = keyClass == KeyClass::Public ? "the data is not a PKCS #1 RSA public key"
                                                  : "the data is not a PKCS #1 RSA private key";
        return nullptr;
    }
    const bool rsa = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
    auto made = adopt(key, keyClass);
    if (!made && error) *error = rsa ? "the key's public exponent is not odd and at least 3" : "the key is not an RSA key";
    return made;
}

std::shared_ptr<SecKey> SecKey::adopt(EVP_PKEY* key, KeyClass keyClass) {
    if (!key) return nullptr;
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || !hasSoundPublicExponent(key)) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return std::shared_ptr<SecKey>(new SecKey(key, keyClass));
}

SecKey::~SecKey() { EVP_PKEY_free(key_); }

std::size_t SecKey::blockSize() const {
    const int size = EVP_PKEY_get_size(key_);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

std::optional<std::vector<std::uint8_t>> SecKey::externalRepresentation() const {
    ErrorMark mark;
    unsigned char* out = nullptr;
    const int length = keyClass_ == KeyClass::Public ? i2d_PublicKey(key_, &out) : i2d_PrivateKey(key_, &out);
    if (length < 1 || !out) {
        OPENSSL_free(out);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(out, out + length);
    OPENSSL_clear_free(out, static_cast<std::size_t>(length));
    return bytes;
}

OSStatus SecKey::encrypt(const std::uint8_t* plain, std::size_t plainLength, std::uint8_t* cipher,
                         std::size_t* cipherLength) const {
    const std::size_t k = blockSize();
    if (!cipherLength || !cipher || *cipherLength < k || plainLength + kPaddingOverhead > k) return errSecParam;
    ErrorMark mark;
    Context context = contextFor(key_, Use::Encrypt);
    if (!context) return errSecInternalComponent;
    std::size_t written = *cipherLength;
    if (EVP_PKEY_encrypt(context.get(), cipher, &written, plain, plainLength) <= 0) return errSecInternalComponent;
    *cipherLength = written;
    return errSecSuccess;
}

OSStatus SecKey::decrypt(const std::uint8_t* cipher, std::size_t cipherLength, std::uint8_t* plain,
                         std::size_t* plainLength) const {
    const std::size_t k = blockSize();
    if (!plainLength || !plain || cipherLength != k || keyClass_ != KeyClass::Private) return errSecParam;
    ErrorMark mark;
    Context context = contextFor(key_, Use::Decrypt);
    if (!context) return errSecInternalComponent;
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
    // Newer libraries answer a bad block with random bytes; a failed block must be told as failed.
    EVP_PKEY_CTX_ctrl_str(context.get(), OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION, "0");
#endif
    std::size_t written = *plainLength;
    if (EVP_PKEY_decrypt(context.get(), plain, &written, cipher, cipherLength) <= 0) return errSecDecode;
    *plainLength = written;
    return errSecSuccess;
}

OSStatus SecKey::rawSign(const std::uint8_t* data, std::size_t dataLength, std::uint8_t* signature,
                         std::size_t* signatureLength) const {
    const std::size_t k = blockSize();
    if (!signatureLength || !signature || *signatureLength < k || dataLength + kPaddingOverhead > k ||
        keyClass_ != KeyClass::Private)
        return errSecParam;
    ErrorMark mark;
    Context context = contextFor(key_, Use::Sign);
    if (!context) return errSecInternalComponent;
    std::size_t written = *signatureLength;
    if (EVP_PKEY_sign(context.get(), signature, &written, data, dataLength) <= 0) return errSecInternalComponent;
    *signatureLength = written;
    return errSecSuccess;
}

OSStatus SecKey::rawVerify(const std::uint8_t* data, std::size_t dataLength, const std::uint8_t* signature,
                           std::size_t signatureLength) const {
    if (!signature || signatureLength != blockSize()) return errSecParam;
    ErrorMark mark;
    Context context = contextFor(key_, Use::Verify);
    if (!context) return errSecInternalComponent;
    if (EVP_PKEY_verify(context.get(), signature, signatureLength, data, dataLength) != 1) return errSecVerifyFailed;
    return errSecSuccess;
}

}  // namespace obrix::platform
