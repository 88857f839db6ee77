/*
 * Turns DER bytes or an existing library key into a SecKey, writes the key out again, and runs
 * one-block PKCS #1 v1.5 operations with it. createWithData parses and then hands its key to
 * adopt, which decides what is accepted. The four block methods each build a SecKeyOperation for
 * the one call. Its run or verify checks sizes and arguments first and only then asks context()
 * for the library set-up, which is made once and reused for later blocks.
 */
#include <obrix/Platform/Security/SecKey.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "Platform/Security/RSAExponent.h"
#include "Platform/Security/SecKeyOperation.h"

namespace obrix::platform {

namespace {

// The least a PKCS #1 v1.5 block adds to its data: a zero byte, the block type, 8 padding bytes
// and a zero separator. A 2048-bit key has blocks of 256 bytes, so it takes at most 245 bytes of
// data.
constexpr std::size_t kPaddingOverhead = 11;

// Drops the errors that the library queues during a scope and keeps those that were queued before
// it. Each mark must be popped exactly once, so the object cannot be copied.
class ErrorMark {
public:
    ErrorMark() { ERR_set_mark(); }
    ~ErrorMark() { ERR_pop_to_mark(); }
    ErrorMark(const ErrorMark&) = delete;
    ErrorMark& operator=(const ErrorMark&) = delete;
};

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
    // Read before adopt, which frees a key it refuses; the key must not be touched after that
    // call.
    const bool rsa = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
    auto made = adopt(key, keyClass);
    if (!made && error) *error = rsa ? "the key's public exponent is not odd and at least 3" : "the key is not an RSA key";
    return made;
}

// Takes over the key in every case: a refused one is freed here, an accepted one by the SecKey's
// destructor. The caller must not free it, nor use it after a null result.
std::shared_ptr<SecKey> SecKey::adopt(EVP_PKEY* key, KeyClass keyClass) {
    if (!key) return nullptr;
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || !hasSoundPublicExponent(key)) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return std::shared_ptr<SecKey>(new SecKey(key, keyClass));
}

SecKey::~SecKey() { EVP_PKEY_free(key_); }

// The modulus length in bytes, or 0 when the library reports no size. With 0, run refuses to
// encrypt or sign, since even empty data needs 11 bytes.
std::size_t SecKey::blockSize() const {
    const int size = EVP_PKEY_get_size(key_);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

std::optional<std::vector<std::uint8_t>> SecKey::externalRepresentation() const {
    ErrorMark mark;
    unsigned char* out = nullptr;
    // With out null the library allocates the buffer itself, so both paths below have to free it.
    const int length = keyClass_ == KeyClass::Public ? i2d_PublicKey(key_, &out) : i2d_PrivateKey(key_, &out);
    if (length < 1 || !out) {
        OPENSSL_free(out);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(out, out + length);
    // The buffer may hold a private key, so it is wiped before it is freed. The returned vector is
    // an ordinary copy.
    OPENSSL_clear_free(out, static_cast<std::size_t>(length));
    return bytes;
}

OSStatus SecKey::encrypt(const std::uint8_t* plain, std::size_t plainLength, std::uint8_t* cipher,
                         std::size_t* cipherLength) const {
    return SecKeyOperation(*this, SecKeyOperation::Use::Encrypt).run(plain, plainLength, cipher, cipherLength);
}

OSStatus SecKey::decrypt(const std::uint8_t* cipher, std::size_t cipherLength, std::uint8_t* plain,
                         std::size_t* plainLength) const {
    return SecKeyOperation(*this, SecKeyOperation::Use::Decrypt).run(cipher, cipherLength, plain, plainLength);
}

OSStatus SecKey::rawSign(const std::uint8_t* data, std::size_t dataLength, std::uint8_t* signature,
                         std::size_t* signatureLength) const {
    return SecKeyOperation(*this, SecKeyOperation::Use::Sign).run(data, dataLength, signature, signatureLength);
}

// Goes through verify and not run, because it has two inputs and no output; run answers
// errSecParam for this use.
OSStatus SecKey::rawVerify(const std::uint8_t* data, std::size_t dataLength, const std::uint8_t* signature,
                           std::size_t signatureLength) const {
    return SecKeyOperation(*this, SecKeyOperation::Use::Verify).verify(data, dataLength, signature, signatureLength);
}

EVP_PKEY_CTX* SecKeyOperation::context() {
    // The flag is set before the attempt, so a failed set-up is not tried again: context_ stays
    // empty and each later block gets null.
    if (tried_) return context_.get();
    tried_ = true;
    context_.reset(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.key_, nullptr));
    if (!context_) return nullptr;
    int ready = 0;
    switch (use_) {
        case Use::Encrypt: ready = EVP_PKEY_encrypt_init(context_.get()); break;
        case Use::Decrypt: ready = EVP_PKEY_decrypt_init(context_.get()); break;
        case Use::Sign: ready = EVP_PKEY_sign_init(context_.get()); break;
        case Use::Verify: ready = EVP_PKEY_verify_init(context_.get()); break;
    }
    // Padding can be set only after the init call has chosen the operation. No digest is set, so
    // signing and verifying work on the caller's bytes as they are, without hashing them or adding
    // a digest header.
    if (ready <= 0 || EVP_PKEY_CTX_set_rsa_padding(context_.get(), RSA_PKCS1_PADDING) <= 0) {
        context_.reset();
        return nullptr;
    }
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
    // Newer libraries answer a bad block with random bytes; a failed block must be told as failed.
    if (use_ == Use::Decrypt) EVP_PKEY_CTX_ctrl_str(context_.get(), OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION, "0");
#endif
    return context_.get();
}

OSStatus SecKeyOperation::run(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out,
                              std::size_t* outLength) {
    const std::size_t k = key_.blockSize();
    if (!outLength || !out) return errSecParam;
    switch (use_) {
        case Use::Encrypt:
            // With k = 256, 245 bytes of input pass (245 + 11 = 256) and 246 are refused.
            if (*outLength < k || inLength + kPaddingOverhead > k) return errSecParam;
            break;
        case Use::Decrypt:
            // The input must be exactly one block. The room in out is not compared here; the
            // library receives it through written.
            if (inLength != k || key_.keyClass_ != KeyClass::Private) return errSecParam;
            break;
        case Use::Sign:
            if (*outLength < k || inLength + kPaddingOverhead > k || key_.keyClass_ != KeyClass::Private)
                return errSecParam;
            break;
        case Use::Verify: return errSecParam;
    }
    EVP_PKEY_CTX* ready = context();
    if (!ready) return errSecInternalComponent;
    // A local count, so that the caller's *outLength changes only on success.
    std::size_t written = *outLength;
    switch (use_) {
        case Use::Encrypt:
            if (EVP_PKEY_encrypt(ready, out, &written, in, inLength) <= 0) return errSecInternalComponent;
            break;
        case Use::Decrypt:
            if (EVP_PKEY_decrypt(ready, out, &written, in, inLength) <= 0) return errSecDecode;
            break;
        case Use::Sign:
            if (EVP_PKEY_sign(ready, out, &written, in, inLength) <= 0) return errSecInternalComponent;
            break;
        case Use::Verify: break;
    }
    *outLength = written;
    return errSecSuccess;
}

OSStatus SecKeyOperation::verify(const std::uint8_t* data, std::size_t dataLength, const std::uint8_t* signature,
                                 std::size_t signatureLength) {
    // The key class is not asked for, since a private key also holds the public part that
    // verifying needs.
    if (use_ != Use::Verify || !signature || signatureLength != key_.blockSize()) return errSecParam;
    EVP_PKEY_CTX* ready = context();
    if (!ready) return errSecInternalComponent;
    // Only 1 means a match; 0 and negative results both become errSecVerifyFailed.
    if (EVP_PKEY_verify(ready, signature, signatureLength, data, dataLength) != 1) return errSecVerifyFailed;
    return errSecSuccess;
}

}  // namespace obrix::platform
