/*
 * Holds the hex, HMAC, random and RSA helpers, all of which carry binary data in std::string. The
 * functions share no state, so the only order to keep is that an RSA key from generateRsaKey comes
 * before reading its public half or decrypting with it. Hex that does not parse and ciphertext
 * that does not decrypt give nullopt, while failures in HMAC, random bytes or key generation
 * throw.
 */
#include "Crypto.h"

#include <stdexcept>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace sandbox {

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes are read as unsigned because a negative char would index before the table. 0xAF
    // gives digits[10] and digits[15], "af".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0f]);
    }
    return out;
}

// Accepts both letter cases and gives nullopt for an odd length or any other character. "4a"
// becomes (4 << 4) | 10 = 74; an empty input gives an empty string, not nullopt.
std::optional<std::string> fromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>((hi << 4) | lo));
    }
    return out;
}

std::string hmacSha256Hex(const std::string& key, const std::string& data) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac) throw std::runtime_error("HMAC is not available");
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    char digest[] = "SHA256";
    // The parameter points at digest instead of copying it, so the array must outlive
    // EVP_MAC_init. Length 0 lets OpenSSL measure the string.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    unsigned char out[EVP_MAX_MD_SIZE];
    std::size_t outLength = 0;
    bool ok = ctx && EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.data()), key.size(), params) == 1 &&
              EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1 &&
              EVP_MAC_final(ctx, out, &outLength, sizeof out) == 1;
    // Both frees accept null and run before the throw, so a failed step leaks nothing.
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    if (!ok) throw std::runtime_error("HMAC failed");
    return toHex(std::string(reinterpret_cast<const char*>(out), outLength));
}

// The sizes must match first, because CRYPTO_memcmp reads a.size() bytes from both. Its time does
// not depend on where the contents differ.
bool constantTimeEquals(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomHex(std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw std::runtime_error("no random bytes");
    return toHex(std::string(bytes.begin(), bytes.end()));
}

namespace {
// OpenSSL calls this repeatedly during key generation, and returning 0 makes it stop. A null
// cancel pointer means generation cannot be cancelled.
int keepGenerating(EVP_PKEY_CTX* ctx) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(EVP_PKEY_CTX_get_app_data(ctx));
    return cancel && cancel->load() ? 0 : 1;
}
}  // namespace

// Callers that pass cancel must test the result: it is empty when no key was made and the flag is
// set. Without the flag, failure throws.
Pkey generateRsaKey(unsigned bits, const std::atomic<bool>* cancel) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, static_cast<int>(bits)) == 1) {
        EVP_PKEY_CTX_set_app_data(ctx, const_cast<std::atomic<bool>*>(cancel));
        EVP_PKEY_CTX_set_cb(ctx, keepGenerating);
        if (EVP_PKEY_keygen(ctx, &key) != 1) key = nullptr;
    }
    EVP_PKEY_CTX_free(ctx);
    if (!key && !(cancel && cancel->load())) throw std::runtime_error("RSA key generation failed");
    return Pkey(key);
}

namespace {
// BN_bn2hex writes upper-case digits in whole bytes, so an exponent of 65537 comes out as
// "010001", whereas toHex writes lower case.
std::string bnParamHex(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) throw std::runtime_error("RSA key lacks a component");
    char* hex = BN_bn2hex(bn);
    std::string out(hex);
    OPENSSL_free(hex);
    BN_free(bn);
    return out;
}
}  // namespace

RsaPublicHex rsaPublicHex(EVP_PKEY* key) {
    return {bnParamHex(key, OSSL_PKEY_PARAM_RSA_N), bnParamHex(key, OSSL_PKEY_PARAM_RSA_E)};
}

std::optional<std::string> rsaDecryptPkcs1(EVP_PKEY* key, const std::string& cipher) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    if (!ctx) return std::nullopt;
    std::optional<std::string> result;
    std::size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
    // The first decrypt call has no output buffer and only reports the largest possible size. The
    // second call sets length to the real plaintext size, and the string is cut to that.
    if (EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_decrypt(ctx, nullptr, &length, in, cipher.size()) == 1) {
        std::string out(length, '\0');
        if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &length, in, cipher.size()) == 1) {
            out.resize(length);
            result = std::move(out);
        }
    }
    EVP_PKEY_CTX_free(ctx);
    return result;
}

}  // namespace sandbox
