#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include <openssl/asn1.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <obrix/Util/Bytes.h>

// Owning handles for the crypto library's objects, shared by the RSA sources.
namespace obrix::openssl {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const { Free(p); }
};
using BigNum = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;

// Failures stay out of the thread's error queue, where another caller could pick them up.
class ErrorQueueMark {
public:
    ErrorQueueMark() { ERR_set_mark(); }
    ~ErrorQueueMark() { ERR_pop_to_mark(); }
    ErrorQueueMark(const ErrorQueueMark&) = delete;
    ErrorQueueMark& operator=(const ErrorQueueMark&) = delete;
};

// Unsigned big-endian bytes as a number; no bytes give zero.
inline BigNum numberFromBytes(const Bytes& bytes) {
    return BigNum(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// A number as unsigned big-endian bytes without leading zeros (zero gives no bytes).
inline Bytes bytesFromNumber(const BIGNUM& number) {
    Bytes bytes(static_cast<std::size_t>(BN_num_bytes(&number)));
    if (!bytes.empty()) BN_bn2bin(&number, bytes.data());
    return bytes;
}

// An RSA public key of just these two numbers.
inline Key rsaPublicKey(const BIGNUM& modulus, const BIGNUM& exponent) {
    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), "n", &modulus) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), "e", &exponent))
        return nullptr;
    Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0) return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) return nullptr;
    return Key(key);
}

// Only plain RSA keys (rsaEncryption) count; other key types read from the same structures do not.
inline Key onlyRSA(EVP_PKEY* key) {
    Key owned(key);
    if (owned && EVP_PKEY_get_base_id(owned.get()) != EVP_PKEY_RSA) return nullptr;
    return owned;
}

// The RSAPublicKey inside SubjectPublicKeyInfo DER of the rsaEncryption algorithm (parameters NULL or
// absent), as a span of der; nothing when the DER is not of that shape.
inline std::optional<std::pair<const unsigned char*, long>> rsaPublicKeyOfInfo(const Bytes& der) {
    static constexpr unsigned char kRSAEncryption[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01};
    const unsigned char* p = der.data();
    const unsigned char* end = p + der.size();
    long length = 0;
    // The next element, which must be of this tag and form and lie inside end; p moves to its content.
    auto enter = [&](int wanted, bool constructed) {
        int tag = 0;
        int tagClass = 0;
        const int read = ASN1_get_object(&p, &length, &tag, &tagClass, end - p);
        return !(read & 0x80) && !(read & 0x01) && tagClass == V_ASN1_UNIVERSAL && tag == wanted &&
               static_cast<bool>(read & V_ASN1_CONSTRUCTED) == constructed && length <= end - p;
    };
    if (!enter(V_ASN1_SEQUENCE, true)) return std::nullopt;
    end = p + length;
    if (!enter(V_ASN1_SEQUENCE, true)) return std::nullopt;
    const unsigned char* algorithmEnd = p + length;
    if (!enter(V_ASN1_OBJECT, false) || length != sizeof kRSAEncryption ||
        !std::equal(p, p + length, kRSAEncryption))
        return std::nullopt;
    p += length;
    if (p != algorithmEnd && (!enter(V_ASN1_NULL, false) || length != 0 || p != algorithmEnd)) return std::nullopt;
    // No unused bits, and nothing after the key inside the structure.
    if (!enter(V_ASN1_BIT_STRING, false) || length < 1 || p[0] != 0 || p + length != end) return std::nullopt;
    return std::pair{p + 1, length - 1};
}

// SubjectPublicKeyInfo DER holding an RSA key. The usual shape is read as its PKCS #1 key, which is many times
// faster than the library's general reader; that reader serves any other encoding.
inline Key readPublicKeyInfo(const Bytes& der) {
    if (const auto inner = rsaPublicKeyOfInfo(der)) {
        const unsigned char* p = inner->first;
        return onlyRSA(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, inner->second));
    }
    const unsigned char* p = der.data();
    return onlyRSA(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
}

// PKCS #1 RSAPublicKey DER.
inline Key readPKCS1PublicKey(const Bytes& der) {
    const unsigned char* p = der.data();
    return onlyRSA(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
}

// PKCS #1 RSAPrivateKey DER.
inline Key readPKCS1PrivateKey(const Bytes& der) {
    const unsigned char* p = der.data();
    return onlyRSA(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
}

// Copies out what one of the library's i2d writers allocates; nothing for a length below 1.
template <typename Writer>
std::optional<Bytes> writeDER(Writer writer) {
    unsigned char* out = nullptr;
    const int length = writer(&out);
    if (length < 1 || !out) {
        OPENSSL_free(out);
        return std::nullopt;
    }
    Bytes bytes(out, out + length);
    OPENSSL_free(out);
    return bytes;
}

}  // namespace obrix::openssl
