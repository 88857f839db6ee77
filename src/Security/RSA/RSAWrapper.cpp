#include "Security/RSA/RSAWrapper.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <openssl/rsa.h>

#include "Platform/Security/RSAExponent.h"
#include "Security/RSA/OpenSSLHandles.h"

namespace obrix {

namespace {

using namespace openssl;

// BN_hex2bn's reading: the leading run of hexadecimal digits (either case, an optional '-' in front) up to
// the first NUL; the rest of the text is ignored. Absent, empty or no leading digit leaves zero.
BigNum numberFromHex(const std::optional<std::string>& text) {
    BigNum number(BN_new());
    if (!number || !text) return number;
    BIGNUM* raw = number.get();
    BN_hex2bn(&raw, text->c_str());  // writes into the given number; a return of 0 leaves it zero
    return number;
}

// One PKCS #1 v1.5 block: exactly k bytes (k = modulus length in bytes), or nothing on any failure.
std::optional<std::vector<unsigned char>> encryptBlock(std::string_view plaintext,
                                                       const std::optional<std::string>& modulusText,
                                                       const std::optional<std::string>& exponentText) {
    ErrorQueueMark mark;
    BigNum modulus = numberFromHex(modulusText);
    BigNum exponent = numberFromHex(exponentText);
    if (!modulus || !exponent) return std::nullopt;
    const int k = BN_num_bytes(modulus.get());
    if (k <= 0) return std::nullopt;  // a zero modulus
    if (!platform::isSoundPublicExponent(*exponent)) return std::nullopt;

    Key key = rsaPublicKey(*modulus, *exponent);
    if (!key) return std::nullopt;
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0)
        return std::nullopt;

    std::vector<unsigned char> ciphertext(static_cast<std::size_t>(k));
    std::size_t written = ciphertext.size();
    if (EVP_PKEY_encrypt(context.get(), ciphertext.data(), &written,
                         reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size()) <= 0 ||
        written != ciphertext.size())
        return std::nullopt;
    return ciphertext;
}

}  // namespace

std::string RSAWrapper::performRSAEncryptionForData_(const std::optional<std::string>& data,
                                                     const std::optional<std::string>& modulus,
                                                     const std::optional<std::string>& exponent) const {
    if (!data) return "";
    try {
        // The text as a NUL-terminated string: only the bytes before its first NUL.
        auto ciphertext = encryptBlock(std::string_view(data->c_str()), modulus, exponent);
        if (!ciphertext) return "";
        std::string encoded(4 * ((ciphertext->size() + 2) / 3) + 1, '\0');
        const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), ciphertext->data(),
                                           static_cast<int>(ciphertext->size()));
        if (length < 0) return "";
        encoded.resize(static_cast<std::size_t>(length));
        return encoded;
    } catch (const std::bad_alloc&) {
        return "";
    }
}

std::string RSAWrapper::performRSAEncryptionForData(const std::optional<std::string>& data,
                                                    const std::optional<std::string>& modulus,
                                                    const std::optional<std::string>& exponent) const {
    if (!data) return "";
    try {
        auto ciphertext = encryptBlock(*data, modulus, exponent);
        if (!ciphertext) return "";
        static constexpr char digits[] = "0123456789abcdef";
        std::string encoded(3 + 2 * ciphertext->size(), '\0');
        encoded.replace(0, 3, "RSA");
        std::size_t at = 3;
        for (unsigned char byte : *ciphertext) {  // "%02lx", leading zero bytes included
            encoded[at++] = digits[byte >> 4];
            encoded[at++] = digits[byte & 0x0f];
        }
        return encoded;
    } catch (const std::bad_alloc&) {
        return "";
    }
}

}  // namespace obrix
