/*
 * Parses DER certificates and gives out their RSA public keys. Both ways in end in adopt, so an
 * object always holds a non-null X509, which its destructor frees. Parsing and key reading each
 * sit between an error mark and its pop, so their failures leave nothing in OpenSSL's error queue.
 */
#include "Platform/Security/Certificate.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include "Platform/Security/RSAExponent.h"

namespace obrix::platform {

std::shared_ptr<Certificate> Certificate::createWithData(const std::vector<std::uint8_t>& der) {
    ERR_set_mark();
    const unsigned char* p = der.data();
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    ERR_pop_to_mark();
    if (certificate && p != der.data() + der.size()) {  // bytes after the certificate
        X509_free(certificate);
        return nullptr;
    }
    return adopt(certificate);
}

std::shared_ptr<Certificate> Certificate::adopt(X509* certificate) {
    if (!certificate) return nullptr;
    return std::shared_ptr<Certificate>(new Certificate(certificate));
}

Certificate::~Certificate() { X509_free(certificate_); }

std::shared_ptr<SecKey> Certificate::copyPublicKey(OSStatus* status) const {
    ERR_set_mark();
    EVP_PKEY* key = X509_get_pubkey(certificate_);  // a new reference
    ERR_pop_to_mark();
    if (!key) {
        if (status) *status = errSecDecode;
        return nullptr;
    }
    // Worked out before adopt, which is handed the key; it is neither used nor freed here
    // afterwards.
    const OSStatus refusal = refusalOf(key);
    auto made = SecKey::adopt(key, KeyClass::Public);
    if (status) *status = made ? errSecSuccess : refusal;
    return made;
}

}  // namespace obrix::platform
