#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <openssl/evp.h>

namespace sandbox {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Lowercase hexadecimal of the bytes.
std::string toHex(const std::string& bytes);

// Lowercase hexadecimal HMAC-SHA256 of data under key.
std::string hmacSha256Hex(const std::string& key, const std::string& data);

// Equality that takes the same time wherever the texts differ.
bool constantTimeEquals(const std::string& a, const std::string& b);

// Random bytes as lowercase hexadecimal (2 * byteCount digits).
std::string randomHex(std::size_t byteCount);

// A fresh RSA key of the given size with public exponent 65537. A set cancel flag ends the generation
// early with nothing.
Pkey generateRsaKey(unsigned bits, const std::atomic<bool>* cancel = nullptr);

// Modulus and public exponent as uppercase hexadecimal, without leading zeros.
struct RsaPublicHex {
    std::string modulus;
    std::string exponent;
};
RsaPublicHex rsaPublicHex(EVP_PKEY* key);

// Decrypts one PKCS #1 v1.5 block; nothing when the block cannot be decrypted.
std::optional<std::string> rsaDecryptPkcs1(EVP_PKEY* key, const std::string& cipher);

// Hexadecimal text to bytes; nothing for an odd length or a non-hexadecimal character.
std::optional<std::string> fromHex(const std::string& hex);

}  // namespace sandbox
