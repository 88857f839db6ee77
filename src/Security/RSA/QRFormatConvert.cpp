/*
 * Converts RSA keys between PEM text, DER structures and bare numbers. The public-key methods
 * parse their input into an OpenSSL key and then either re-encode it or read one number out of it,
 * while the private-key builder assembles its SEQUENCE by hand from the components. The PEM
 * methods work on text alone and do not check that the body is a key. Absent or unusable input
 * gives nullopt, and nothing is kept between calls.
 */
#include <obrix/Security/RSA/QRFormatConvert.h>

#include <algorithm>
#include <new>
#include <string_view>

#include <openssl/asn1.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "Security/RSA/Base64.h"
#include "Security/RSA/OpenSSLHandles.h"

namespace obrix {

namespace {

using namespace openssl;

// Both markers hold a bare line feed, so a header line ending in CRLF does not match. The dashes
// that open the header line do not match either, because text follows them.
constexpr std::string_view kBeginLineEnd = "-----\n";
constexpr std::string_view kEndLineStart = "\n-----";

std::optional<Bytes> publicComponent(const std::optional<Bytes>& der, const char* name) {
    if (!der) return std::nullopt;
    ErrorQueueMark mark;
    Key key = readPublicKeyInfo(*der);
    if (!key) return std::nullopt;
    // Must start as null: OpenSSL then allocates the number itself, and the BigNum below takes
    // ownership and frees it.
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), name, &raw) != 1) return std::nullopt;
    BigNum number(raw);
    Bytes bytes = bytesFromNumber(*number);
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

// One INTEGER of a DER structure, as the library writes it (0 for zero, a leading 00 before a high bit).
std::optional<Bytes> derInteger(const Bytes& component) {
    BigNum number = numberFromBytes(component);
    if (!number) return std::nullopt;
    // The null second argument asks for a new ASN1_INTEGER, which the unique_ptr has to free.
    std::unique_ptr<ASN1_INTEGER, Deleter<ASN1_INTEGER_free>> integer(BN_to_ASN1_INTEGER(number.get(), nullptr));
    if (!integer) return std::nullopt;
    return writeDER([&](unsigned char** out) { return i2d_ASN1_INTEGER(integer.get(), out); });
}

}  // namespace

std::optional<Bytes> QRFormatConvert::DERFromPEM(const std::optional<Bytes>& pem) {
    if (!pem) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(pem->data()), pem->size());
    const std::size_t begin = text.find(kBeginLineEnd);
    const std::size_t end = text.find(kEndLineStart);
    if (begin == std::string_view::npos || end == std::string_view::npos) return std::nullopt;
    const std::size_t bodyStart = begin + kBeginLineEnd.size();
    // With an empty body the markers share one line feed: in "-----BEGIN X-----\n-----END X-----"
    // the body would start at 18 but the end marker is found at 17. Without this check the
    // subtraction below would wrap around and take in the footer. A line feed directly before the
    // BEGIN line is refused here too.
    if (end < bodyStart) return std::nullopt;
    try {
        return decodeBase64Lenient(text.substr(bodyStart, end - bodyStart));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Bytes> QRFormatConvert::PEMFromDER(const std::optional<Bytes>& der, const std::string& header) {
    if (!der) return std::nullopt;
    // A multiple of three, so only the last line can carry '=' padding and the joined lines remain
    // one valid Base64 text. For example, 100 bytes become lines of 64, 64 and 8 characters.
    constexpr std::size_t kBytesPerLine = 48;  // 64 Base64 characters
    std::string lines;
    // 64 characters plus the NUL that EVP_EncodeBlock appends.
    char line[65];
    for (std::size_t at = 0; at < der->size(); at += kBytesPerLine) {
        const std::size_t count = std::min(kBytesPerLine, der->size() - at);
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(line), der->data() + at,
                                            static_cast<int>(count));
        if (!lines.empty()) lines.push_back('\n');
        lines.append(line, static_cast<std::size_t>(written));
    }
    // The footer brings its own line feed, so the last body line has none. Empty DER therefore
    // leaves one blank line between header and footer.
    const std::string text = "-----BEGIN " + header + "-----\n" + lines + "\n-----END " + header + "-----\n";
    return bytesFromString(text);
}

std::optional<Bytes> QRFormatConvert::RSA_PUB_ModulusFromDER(const std::optional<Bytes>& der) {
    return publicComponent(der, OSSL_PKEY_PARAM_RSA_N);
}

std::optional<Bytes> QRFormatConvert::RSA_PUB_ExponentFromDER(const std::optional<Bytes>& der) {
    return publicComponent(der, OSSL_PKEY_PARAM_RSA_E);
}

std::optional<Bytes> QRFormatConvert::RSA_PUB_PKCS1FromDER(const std::optional<Bytes>& der) {
    if (!der) return std::nullopt;
    ErrorQueueMark mark;
    Key key = readPublicKeyInfo(*der);
    if (!key) return std::nullopt;
    // For an RSA key this writes the bare PKCS #1 structure of modulus and exponent, without the
    // algorithm identifier that surrounds it in the input.
    return writeDER([&](unsigned char** out) { return i2d_PublicKey(key.get(), out); });
}

std::optional<Bytes> QRFormatConvert::RSA_PUB_DERFromPKCS1(const std::optional<Bytes>& pkcs1) {
    if (!pkcs1) return std::nullopt;
    ErrorQueueMark mark;
    Key key = readPKCS1PublicKey(*pkcs1);
    if (!key) return std::nullopt;
    return writeDER([&](unsigned char** out) { return i2d_PUBKEY(key.get(), out); });
}

std::optional<Bytes> QRFormatConvert::RSA_PUB_PKCS1FromModulus(const std::optional<Bytes>& modulus,
                                                               const std::optional<Bytes>& exponent, bool useDER) {
    if (!modulus || !exponent) return std::nullopt;
    ErrorQueueMark mark;
    BigNum n = numberFromBytes(*modulus);
    BigNum e = numberFromBytes(*exponent);
    if (!n || !e) return std::nullopt;
    Key key = rsaPublicKey(*n, *e);
    if (!key) return std::nullopt;
    // The flag picks the wrapping: true gives the form that RSA_PUB_DERFromPKCS1 returns, false
    // the bare PKCS #1 form.
    if (useDER) return writeDER([&](unsigned char** out) { return i2d_PUBKEY(key.get(), out); });
    return writeDER([&](unsigned char** out) { return i2d_PublicKey(key.get(), out); });
}

std::optional<Bytes> QRFormatConvert::RSA_PRI_DERFromModulus(
    const std::optional<Bytes>& modulus, const std::optional<Bytes>& pubExponent,
    const std::optional<Bytes>& priExponent, const std::optional<Bytes>& prime1, const std::optional<Bytes>& prime2,
    const std::optional<Bytes>& exponent1, const std::optional<Bytes>& exponent2,
    const std::optional<Bytes>& coefficient) {
    if (!modulus || !pubExponent) return std::nullopt;
    // Either the private exponent or the complete set of five CRT values must be given. With the
    // private exponent present, missing CRT values are accepted and written as 0.
    if (!priExponent && !(prime1 && prime2 && exponent1 && exponent2 && coefficient)) return std::nullopt;
    ErrorQueueMark mark;
    try {
        // RSAPrivateKey: SEQUENCE { version 0, n, e, d, p, q, dmp1, dmq1, iqmp }, written field by field so
        // that a component not given stays the INTEGER 0, as the structure allows.
        Bytes body = {0x02, 0x01, 0x00};
        // The order is fixed by the structure, whose fields are told apart by position alone.
        for (const auto* component :
             {&modulus, &pubExponent, &priExponent, &prime1, &prime2, &exponent1, &exponent2, &coefficient}) {
            auto integer = derInteger(component->value_or(Bytes{}));
            if (!integer) return std::nullopt;
            body.insert(body.end(), integer->begin(), integer->end());
        }
        // Adds the tag and length bytes to the body size, and is negative if the total would
        // overflow. A body of 1188 bytes needs the four header bytes 30 82 04 A4, so 1192 in all.
        const int total = ASN1_object_size(1, static_cast<int>(body.size()), V_ASN1_SEQUENCE);
        if (total < 0) return std::nullopt;
        Bytes der(static_cast<std::size_t>(total));
        unsigned char* p = der.data();
        // Moves p past the header it writes, so the copy below lands directly behind it and fills
        // the buffer exactly.
        ASN1_put_object(&p, 1, static_cast<int>(body.size()), V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL);
        std::copy(body.begin(), body.end(), p);
        return der;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace obrix
