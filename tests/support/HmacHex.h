#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

namespace obrix::test {

// Lowercase hexadecimal HMAC-SHA256 of body under secret: what the "hmac" header carries. Header-only, so that
// the benchmarks use it without the test support library.
inline std::string hmacHex(const std::string& body, const std::string& secret) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &length);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0f]);
    }
    return out;
}

}  // namespace obrix::test
