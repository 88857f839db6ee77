#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <obrix/Platform/Security/SecStatus.h>

namespace obrix::platform {

// A public exponent that RSA can use: odd and at least 3. The library takes 0, 1 and even exponents, but 0
// gives a constant, 1 gives the padded input itself, and no RSA private key exists for an even one.
inline bool isSoundPublicExponent(const BIGNUM& exponent) {
    return !BN_is_negative(&exponent) && BN_is_odd(&exponent) && !BN_is_one(&exponent);
}

// The same test on an RSA key's public exponent; false when the key has none to read.
inline bool hasSoundPublicExponent(const EVP_PKEY* key) {
    if (!key) return false;
    ERR_set_mark();
    BIGNUM* exponent = nullptr;
    const bool read = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &exponent) == 1 && exponent;
    ERR_pop_to_mark();
    const bool sound = read && isSoundPublicExponent(*exponent);
    BN_free(exponent);
    return sound;
}

// Why SecKey::adopt would refuse this key: errSecParam for a weak exponent, errSecUnimplemented for a key
// of another type.
inline OSStatus refusalOf(const EVP_PKEY* key) {
    return key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? errSecParam : errSecUnimplemented;
}

}  // namespace obrix::platform
